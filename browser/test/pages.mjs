// The login pages the browser tests open, served on 127.0.0.1 under any host
// name the browser maps there.
import http from 'node:http';

const page = (title, body) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;

const oneStep = page(
  'Sign in',
  `<form id="login" method="post" action="/signed-in">
     <input id="user" name="username" type="text" autocomplete="username" style="width:240px">
     <input id="password" name="password" type="password" style="width:240px">
     <button id="send" type="submit">Sign in</button>
   </form>`,
);

export const PAGES = {
  '/one-step': oneStep,
  '/two-step': page(
    'Sign in: step one',
    `<form id="login" method="get" action="/two-step-password">
       <input id="user" name="login" type="text" autocomplete="username" style="width:240px">
       <button id="send" type="submit">Next</button>
     </form>`,
  ),
  '/two-step-password': page(
    'Sign in: step two',
    `<form id="login" method="post" action="/signed-in">
       <input id="password" name="password" type="password" style="width:240px">
       <button id="send" type="submit">Sign in</button>
     </form>`,
  ),
  '/frame-same': page('Framed', `<iframe id="frame" src="/one-step" width="600" height="200"></iframe>`),
  // The frame's address comes in the query: another origin.
  '/frame-cross': null,
  '/hidden': page(
    'Hidden fields',
    `<form id="login" method="post" action="/signed-in">
       <input id="user" name="username" type="text" style="width:240px">
       <input id="password" name="password" type="password" style="width:240px">
       <input id="hidden-user" name="u2" type="text" style="display:none">
       <input id="hidden-password" name="p2" type="password" style="display:none">
       <input id="offscreen-password" name="p3" type="password" style="position:absolute;left:-9999px">
       <button id="send" type="submit">Sign in</button>
     </form>
     <form id="hidden-form" style="visibility:hidden">
       <input id="other-user" name="username" type="text">
       <input id="other-password" name="password" type="password">
     </form>`,
  ),
  '/only-hidden': page(
    'Only hidden',
    `<form id="login"><input id="user" name="username" type="text">
       <input id="password" type="password" style="display:none"></form>`,
  ),
  '/signed-in': page('Signed in', '<p id="done">Signed in.</p>'),
};

export function startPages() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let body = PAGES[url.pathname];
    if (url.pathname === '/frame-cross')
      body = `<!doctype html><title>Framed</title><iframe id="frame" src="${url.searchParams.get('src')}" width="600" height="200"></iframe>`;
    if (request.method === 'POST') request.resume();
    if (!body) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(Number(process.env.PAGES_PORT ?? 0), '127.0.0.1', () => resolve(server)));
}
