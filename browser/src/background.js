// The background of the extension: the one connection to Corvalen's native
// host, the association key (the only thing the extension stores), and the
// requests of the pages' content scripts and the popup. Accounts pass
// through on their way to the form the user chose; none is kept.
import { HOST_NAME, associationCode, fromBase64, newKeyPair, open, openAssociation, seal } from './link.js';

const ext = globalThis.browser ?? globalThis.chrome;

let port = null;
let challenge = null;
let counter = 0;
// 'connecting', 'connected', 'not-running', 'not-connected'
let channel = 'not-connected';
let waitingForHello = [];
// The answers awaited, in order: the host answers each request in turn.
let awaiting = [];
// While associating: our one-time key pair and the code to show.
let associating = null;
// The user name typed in the first step of a form split over two pages, by
// tab, in memory only.
const firstStepUser = new Map();

async function association() {
  const { association: stored } = await ext.storage.local.get('association');
  return stored && stored.id && stored.key ? { id: stored.id, key: fromBase64(stored.key) } : null;
}

function connect() {
  if (port) return;
  channel = 'connecting';
  challenge = null;
  port = ext.runtime.connectNative(HOST_NAME);
  port.onMessage.addListener(received);
  port.onDisconnect.addListener(() => {
    port = null;
    challenge = null;
    channel = 'not-connected';
    failAll('not-connected');
  });
  // The host connects to Corvalen at once; a first message makes it say whether it could.
  port.postMessage({ type: 'ping' });
}

function failAll(error) {
  const pending = awaiting;
  awaiting = [];
  for (const answer of pending) answer({ error });
  const hellos = waitingForHello;
  waitingForHello = [];
  for (const wake of hellos) wake();
}

function received(message) {
  switch (message.type) {
    case 'hello': {
      challenge = message.challenge;
      counter = 0;
      channel = 'connected';
      const hellos = waitingForHello;
      waitingForHello = [];
      for (const wake of hellos) wake();
      return;
    }
    case 'pong':
      channel = 'connected';
      return;
    case 'starting':
    case 'started':
      return;
    case 'disconnected':
      challenge = null;
      channel = 'not-running';
      failAll('not-running');
      return;
    case 'associate-key':
      if (associating) {
        associating.programKey = fromBase64(message.publicKey);
        associating.code = associationCode(associating.keyPair.publicKey, associating.programKey);
        associating.state = 'asking';
      }
      return;
    case 'associated':
      if (associating && associating.programKey) {
        const made = openAssociation(message, associating.programKey, associating.keyPair);
        associating.state = made ? 'associated' : 'failed';
        if (made) ext.storage.local.set({ association: { id: made.id, key: made.key } });
      }
      return;
    case 'associate-denied':
      if (associating) associating.state = 'denied';
      return;
    case 'reply':
    case 'error': {
      if (message.type === 'error' && message.error === 'not-running') {
        channel = 'not-running';
        failAll('not-running');
        return;
      }
      const answer = awaiting.shift();
      if (answer) answer(message);
      return;
    }
  }
}

function helloOrTimeout() {
  if (challenge) return Promise.resolve();
  return new Promise((resolve) => {
    waitingForHello.push(resolve);
    setTimeout(resolve, 3000);
  });
}

// One sealed request; its answer opened, or {error}.
async function request(action, fields = {}, retried = false) {
  const known = await association();
  if (!known) return { error: 'not-associated' };
  connect();
  await helloOrTimeout();
  if (!challenge && channel === 'not-running' && !retried) {
    // Started only when the user chose so in the options.
    const { startProgram: wanted } = await ext.storage.local.get('startProgram');
    if (wanted) {
      await startProgram();
      await new Promise((resolve) => setTimeout(resolve, 4000));
      port?.postMessage({ type: 'ping' });
      await helloOrTimeout();
    }
  }
  if (!challenge) return { error: channel === 'not-running' ? 'not-running' : 'not-connected' };
  const sent = ++counter;
  const sealed = seal({ ...fields, action, challenge, counter: sent }, known.key);
  const message = await new Promise((resolve) => {
    awaiting.push(resolve);
    port.postMessage({ type: 'request', id: known.id, ...sealed });
  });
  if (message.error && !message.box) {
    // A connection made again since has a new challenge: ask once more.
    if (message.error === 'replayed' && !retried) return request(action, fields, true);
    if (message.error === 'not-associated') await ext.storage.local.remove('association');
    return { error: message.error };
  }
  const answer = open(message, known.key);
  if (!answer || answer.counter !== sent) return { error: 'bad-answer' };
  return answer;
}

async function status() {
  if (!(await association())) {
    connect();
    await helloOrTimeout();
    return {
      state: channel === 'connected' ? 'not-associated' : channel,
      associating: associating ? { state: associating.state, code: associating.code ?? null } : null,
    };
  }
  const answer = await request('status');
  return { state: answer.error ?? answer.state };
}

async function associate() {
  connect();
  await helloOrTimeout();
  if (!challenge) return { state: channel };
  associating = { keyPair: newKeyPair(), state: 'waiting' };
  port.postMessage({ type: 'associate', browser: browserName(), publicKey: btoaBytes(associating.keyPair.publicKey) });
  return { state: 'waiting' };
}

function btoaBytes(bytes) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

function browserName() {
  const agent = navigator.userAgent;
  if (agent.includes('Firefox/')) return 'Firefox';
  if (agent.includes('Edg/')) return 'Microsoft Edge';
  if (agent.includes('Chrome/')) return navigator.userAgentData?.brands?.some((b) => b.brand === 'Google Chrome') ? 'Google Chrome' : 'Chromium';
  return 'Browser';
}

async function startProgram() {
  connect();
  port.postMessage({ type: 'start' });
  return { state: 'starting' };
}

// The address of the frame that asked: the browser's word, not the page's.
function senderUrl(sender) {
  return sender.url ?? sender.tab?.url ?? '';
}

async function logins(url) {
  const answer = await request('get-logins', { url });
  if (answer.error) return { error: answer.error };
  return { logins: answer.logins.map((login) => ({ name: login.name, user: login.user, password: login.password })) };
}

ext.runtime.onMessage.addListener((message, sender, respond) => {
  // The extension's own pages (the popup, also when opened in a tab) may do
  // more than the content scripts in web pages.
  const fromPage = sender.id !== ext.runtime.id || !String(sender.url ?? '').startsWith(ext.runtime.getURL(''));
  const work = (async () => {
    switch (message.kind) {
      case 'status':
        return status();
      case 'associate':
        return fromPage ? { error: 'refused' } : associate();
      case 'start':
        return fromPage ? { error: 'refused' } : startProgram();
      case 'logins':
        // A page asks for its own frame's address; the popup names the tab it shows.
        return logins(fromPage ? senderUrl(sender) : message.url);
      case 'first-step':
        if (fromPage && message.user) firstStepUser.set(sender.tab.id, { user: message.user, url: senderUrl(sender) });
        return {};
      case 'submitted': {
        if (!fromPage || !message.password) return {};
        let user = message.user;
        const first = firstStepUser.get(sender.tab.id);
        if (!user && first && new URL(first.url).origin === new URL(senderUrl(sender)).origin) user = first.user;
        firstStepUser.delete(sender.tab.id);
        if (!user) return {};
        return request('save-login', { url: senderUrl(sender), user, password: message.password });
      }
      default:
        return { error: 'unknown' };
    }
  })();
  work.then(respond, () => respond({ error: 'failed' }));
  return true;
});

// A new installation opens the page that connects the browser to Corvalen.
ext.runtime.onInstalled.addListener(({ reason }) => {
  if (reason === 'install') ext.tabs.create({ url: ext.runtime.getURL('popup.html#welcome') });
});

ext.commands?.onCommand.addListener(async (command) => {
  if (command !== 'fill-login') return;
  const [tab] = await ext.tabs.query({ active: true, currentWindow: true });
  if (tab) ext.tabs.sendMessage(tab.id, { kind: 'fill-shortcut' }).catch(() => {});
});
