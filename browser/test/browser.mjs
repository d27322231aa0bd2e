// A browser with the extension against the real Corvalen, on the login pages
// of pages.mjs: connecting, filling, refusing, locked and unlocked, saving.
// Run by tools/smoke_browser.sh, which starts Corvalen (with a master
// password) under an X server and passes:
//   BROWSER          chromium or firefox       CORVALEN_FOLDER  the program's folder
//   PAGES_PORT       the pages' port           MASTER           the master password
//   HOME_FOLDER      a home with the host manifests (corvalen-cli browser install)
//   PROFILE          a fresh profile folder
//   SAVE_USER        the user name of the new login to save
//   REMEMBERED       1 when an earlier browser made the bank site "always" allowed
// Corvalen's questions are answered with xdotool, as a user would.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startPages } from './pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { BROWSER, CORVALEN_FOLDER, PAGES_PORT, MASTER, HOME_FOLDER, PROFILE, SAVE_USER } = process.env;
const firefox = BROWSER === 'firefox';
const remembered = process.env.REMEMBERED === '1';
const extensionFolder = path.join(here, '../dist', BROWSER);
// Chromium's id follows from the key in the manifest; Firefox's page address
// from a preference.
const FIREFOX_UUID = '6d0c1d5e-3a53-4b8e-9e1f-2f4b8c0f7a11';
const extensionBase = firefox ? `moz-extension://${FIREFOX_UUID}/` : 'chrome-extension://dpelcnbbklbmoogbpngopdionilcedjc/';
const savePassword = `${SAVE_USER}-Pass-3`;
const port = Number(PAGES_PORT);
const at = (host, page) => `http://${host}:${port}${page}`;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures += 1;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Corvalen's question windows, by title.
const CONNECT = 'Corvalen: connect a browser';
const ACCESS = 'Corvalen: account for a page';
const SAVE = 'Corvalen: save a login';

function windowShown(title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).toString().trim() !== '';
  } catch {
    return false;
  }
}

async function waitFor(test, tenths = 150) {
  for (let k = 0; k < tenths; ++k) {
    if (await test()) return true;
    await sleep(100);
  }
  return false;
}

// Waits for the question and presses its button's key; with SHOTS set, the
// screen is kept there first.
async function answer(title, key) {
  if (!(await waitFor(() => windowShown(title)))) return false;
  if (process.env.SHOTS) {
    await sleep(300);
    execFileSync('import', ['-window', 'root', path.join(process.env.SHOTS, `${BROWSER}-${title.replace(/\W+/g, '-')}.png`)]);
  }
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).toString().trim().split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', id]);
  execFileSync('xdotool', ['key', '--window', id, '--clearmodifiers', key]);
  return waitFor(() => !windowShown(title));
}

function mainWindow() {
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Corvalen$']).toString().trim().split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', id]);
}

function unlockCorvalen() {
  mainWindow();
  execFileSync('xdotool', ['type', '--delay', '20', MASTER]);
  execFileSync('xdotool', ['key', 'Return']);
}

function lockCorvalen() {
  mainWindow();
  execFileSync('xdotool', ['key', 'ctrl+l']);
}

// The icon the extension put into a field: the one whose middle lies in the field.
async function iconIn(frame, selector) {
  const field = await (await frame.$(selector)).boundingBox();
  for (const icon of await frame.$$('corvalen-icon')) {
    const box = await icon.boundingBox();
    if (!box) continue;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    if (x >= field.x && x <= field.x + field.width && y >= field.y && y <= field.y + field.height) return box;
  }
  return null;
}

async function clickIcon(page, frame, selector) {
  const box = await iconIn(frame, selector);
  if (!box) return false;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  return true;
}

const valueOf = (frame, selector) => frame.$eval(selector, (input) => input.value);

// Sends the form with a click on its button and waits for the next page.
async function submit(page, next) {
  await page.click('#send');
  if (!(await waitFor(() => page.url().includes(next), 100))) throw new Error(`the form did not lead to ${next}: ${page.url()}`);
  await page.waitForFunction(() => document.readyState === 'complete');
}

async function open(page, url) {
  await page.goto(url, { waitUntil: 'load' });
}

async function rawSocketAnswers(messages) {
  const folder = fs.realpathSync(CORVALEN_FOLDER);
  const uid = process.getuid();
  const digest = crypto.createHash('sha256').update(`${folder}\0${uid}`).digest('hex').slice(0, 32);
  // Where the program listens: the session's runtime folder, or the private
  // one the program makes when the session names none, or else /tmp.
  const usersOwn = (folder) => fs.existsSync(folder) && fs.statSync(folder).isDirectory() && fs.statSync(folder).uid === uid;
  const runtime = process.env.XDG_RUNTIME_DIR;
  const fallback = `/tmp/runtime-${uid}`;
  let base = '/tmp';
  if (runtime && usersOwn(runtime)) base = runtime;
  else if (!runtime && usersOwn(fallback)) base = fallback;
  const socket = net.connect(path.join(base, `corvalen-browser-${uid}-${digest}`));
  const answers = [];
  let buffer = Buffer.alloc(0);
  socket.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    while (buffer.length >= 4 && buffer.length >= 4 + buffer.readUInt32LE(0)) {
      const size = buffer.readUInt32LE(0);
      answers.push(JSON.parse(buffer.subarray(4, 4 + size).toString()));
      buffer = buffer.subarray(4 + size);
    }
  });
  await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
  for (const message of messages) {
    const bytes = Buffer.from(JSON.stringify(message));
    const size = Buffer.alloc(4);
    size.writeUInt32LE(bytes.length);
    socket.write(Buffer.concat([size, bytes]));
  }
  await waitFor(() => answers.length >= messages.length + 1, 50);
  socket.destroy();
  return answers;
}

const server = await startPages();
const hosts = ['bank.example', 'login.bank.example', 'shop.example', 'news.example', 'bank.example.evil.test', 'bank-example.test'];
let browser;
if (firefox) {
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
    headless: true,
    enableExtensions: [extensionFolder],
    userDataDir: PROFILE,
    dumpio: true,
    protocolTimeout: 30000,
    // Firefox finds the host's manifest in ~/.mozilla/native-messaging-hosts.
    env: { ...process.env, HOME: HOME_FOLDER },
    extraPrefsFirefox: {
      'network.dns.localDomains': hosts.join(','),
      'extensions.webextensions.uuids': JSON.stringify({ 'corvalen@tamberly.org': FIREFOX_UUID }),
    },
  });
} else {
  // Chromium finds the host's manifest in the profile in use.
  fs.mkdirSync(path.join(PROFILE, 'NativeMessagingHosts'), { recursive: true });
  fs.copyFileSync(
    path.join(HOME_FOLDER, '.config/chromium/NativeMessagingHosts/org.tamberly.corvalen.json'),
    path.join(PROFILE, 'NativeMessagingHosts/org.tamberly.corvalen.json'),
  );
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    pipe: true,
    enableExtensions: [extensionFolder],
    userDataDir: PROFILE,
    dumpio: true,
    protocolTimeout: 30000,
    args: [
      ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
      `--host-resolver-rules=${hosts.map((host) => `MAP ${host} 127.0.0.1`).join(', ')}`,
    ],
  });
}

try {
  // A new installation opens the page that connects the browser to Corvalen.
  // (Firefox's remote protocol does not report an extension page's address: asked of each page.)
  let popup = null;
  await waitFor(async () => {
    for (const candidate of await browser.pages()) {
      const address = await candidate.evaluate(() => location.href).catch(() => '');
      if (address.startsWith(`${extensionBase}popup.html`)) popup = candidate;
    }
    return popup !== null;
  }, 200);
  check(popup !== null, 'the extension loads with its fixed id and opens its connect page');

  // A raw client on the socket: it may learn that Corvalen runs, nothing more.
  const raw = await rawSocketAnswers([
    { type: 'ping' },
    { type: 'request', id: '00112233445566778899aabbccddeeff', nonce: 'AAAA', box: 'AAAA' },
    { type: 'get-logins', url: at('bank.example', '/one-step') },
  ]);
  check(
    raw[0]?.type === 'hello' && raw[1]?.type === 'pong' && raw[2]?.error === 'not-associated' && raw[3]?.error === 'unknown-type',
    'a raw client on the socket gets a greeting and refusals, no account',
  );

  const page = await browser.newPage();
  // Not yet associated: the icon gives nothing, and Corvalen asks nothing.
  await open(page, at('bank.example', '/one-step'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#password');
  await sleep(1500);
  check(
    (await valueOf(page, '#user')) === '' && (await valueOf(page, '#password')) === '' && !windowShown(ACCESS),
    'an extension without an association gets nothing',
  );

  // Connecting: the connect page shows a code, Corvalen asks, the user allows.
  if (remembered) lockCorvalen();
  await popup.bringToFront();
  await popup.waitForFunction(() => !document.getElementById('association').hidden, { timeout: 10000 });
  await popup.click('#associate');
  await popup
    .waitForFunction(() => document.getElementById('code').textContent.trim().length === 7, { timeout: 10000 })
    .catch(async (error) => {
      console.log(`the popup says: ${await popup.$eval('#state', (element) => element.textContent)}`);
      throw error;
    });
  const code = await popup.$eval('#code', (element) => element.textContent);
  console.log(`the popup shows the code ${code}`);
  check(await answer(CONNECT, 'alt+a'), 'Corvalen asks "A browser asks to connect to Corvalen" and the user allows');
  await popup.waitForFunction(() => document.getElementById('state').dataset.state === 'locked', { timeout: 10000 }).catch(() => {});
  check((await popup.$eval('#state', (e) => e.dataset.state)) === 'locked', 'the popup says Corvalen is locked');
  // A tab in the background does not paint, and a click there waits for a paint.
  await page.bringToFront();

  // Locked: the request answers "locked" and Corvalen shows its unlock view; after the unlock it fills.
  await open(page, at('bank.example', '/one-step'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#password');
  await sleep(1500);
  check((await valueOf(page, '#password')) === '' && !windowShown(ACCESS), 'a locked Corvalen gives nothing');
  unlockCorvalen();
  await sleep(1500);
  await clickIcon(page, page, '#password');
  if (remembered) {
    await sleep(1500);
    check(!windowShown(ACCESS), 'after the unlock the account comes without a question: the site is allowed always');
  } else {
    check(await answer(ACCESS, 'alt+w'), 'after the unlock Corvalen asks before giving the account; "Always for this site"');
  }
  await waitFor(async () => (await valueOf(page, '#password')) !== '');
  check(
    (await valueOf(page, '#user')) === 'ann' && (await valueOf(page, '#password')) === 'Ann-Secret-1',
    'the one-step form is filled with the account of its site',
  );

  // Always for this site: no question the second time, also on another host of the same site.
  await open(page, at('login.bank.example', '/one-step'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#user');
  await waitFor(async () => (await valueOf(page, '#password')) !== '', 50);
  check(
    !windowShown(ACCESS) && (await valueOf(page, '#user')) === 'ann',
    'a site allowed always fills without a question, also from another host of its domain',
  );

  // Two steps: the user name on the first page, the password on the second.
  await open(page, at('bank.example', '/two-step'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#user');
  await waitFor(async () => (await valueOf(page, '#user')) !== '', 50);
  check((await valueOf(page, '#user')) === 'ann', 'the first step of a two-step form gets the user name');
  await submit(page, '/two-step-password');
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#password');
  await waitFor(async () => (await valueOf(page, '#password')) !== '', 50);
  check((await valueOf(page, '#password')) === 'Ann-Secret-1', 'the second step gets the password');

  // A frame of the page's own origin is filled; a frame of another origin is left alone.
  await open(page, at('bank.example', '/frame-same'));
  const same = await (await page.$('#frame')).contentFrame();
  await same.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, same, '#password');
  await waitFor(async () => (await valueOf(same, '#password')) !== '', 50);
  check((await valueOf(same, '#password')) === 'Ann-Secret-1', 'a login form in a frame of the same origin is filled');

  await open(page, at('bank.example', `/frame-cross?src=${encodeURIComponent(at('shop.example', '/one-step'))}`));
  const cross = await (await page.$('#frame')).contentFrame();
  await cross.waitForSelector('#password');
  await sleep(1500);
  check((await cross.$$('corvalen-icon')).length === 0, 'a frame of another origin gets no icon');
  await cross.click('#password');
  await sleep(500);
  check((await valueOf(cross, '#password')) === '' && !windowShown(ACCESS), 'a frame of another origin gets nothing');

  // Hidden fields stay empty.
  await open(page, at('bank.example', '/hidden'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#password');
  await waitFor(async () => (await valueOf(page, '#password')) !== '', 50);
  const hiddenValues = await page.$$eval('#hidden-user, #hidden-password, #offscreen-password, #other-user, #other-password', (inputs) =>
    inputs.map((input) => input.value).join(''),
  );
  check((await valueOf(page, '#password')) === 'Ann-Secret-1' && hiddenValues === '', 'the visible fields are filled, hidden ones never');
  await open(page, at('bank.example', '/only-hidden'));
  await sleep(1500);
  check((await page.$$('corvalen-icon')).length <= 1 && (await valueOf(page, '#password')) === '', 'a hidden password field gets nothing');

  // Look-alike hosts get nothing, and Corvalen asks nothing.
  for (const host of ['bank.example.evil.test', 'bank-example.test']) {
    await open(page, at(host, '/one-step'));
    await page.waitForSelector('corvalen-icon', { timeout: 10000 });
    await clickIcon(page, page, '#password');
    await sleep(1500);
    check((await valueOf(page, '#password')) === '' && !windowShown(ACCESS), `the look-alike ${host} gets nothing`);
  }

  // A new login is saved once the user confirms in Corvalen.
  await open(page, at('news.example', '/one-step'));
  await page.type('#user', SAVE_USER);
  await page.type('#password', savePassword);
  await submit(page, '/signed-in');
  check(await answer(SAVE, 'alt+s'), 'Corvalen asks before saving the new login; the user saves');
  await open(page, at('news.example', '/one-step'));
  await page.waitForSelector('corvalen-icon', { timeout: 10000 });
  await clickIcon(page, page, '#password');
  check(await answer(ACCESS, 'alt+o'), 'the saved site is asked for once ("Allow once")');
  await waitFor(async () => (await valueOf(page, '#password')) !== '', 50);
  // With an earlier browser's login on the same site, the list offers both.
  if (await page.$('corvalen-list')) {
    const list = await (await page.$('corvalen-list')).boundingBox();
    await page.mouse.click(list.x + 20, list.y + 1 + 28 + 14);
  }
  await waitFor(async () => (await valueOf(page, '#password')) !== '', 50);
  check(
    (await valueOf(page, '#user')) === SAVE_USER && (await valueOf(page, '#password')) === savePassword,
    'the saved login fills its page',
  );

  // The extension keeps only its association.
  const stored = await popup.evaluate(() => (globalThis.browser ?? globalThis.chrome).storage.local.get(null));
  const text = JSON.stringify(stored);
  check(
    Object.keys(stored).every((key) => key === 'association' || key === 'startProgram') &&
      Boolean(stored.association) && !/Secret|Pass-3/.test(text),
    'the extension stores its association key and nothing of an account',
  );
} catch (error) {
  console.log(`FAILED: ${error.message}`);
  failures += 1;
} finally {
  await browser.close();
  server.close();
}
console.log(failures === 0 ? `${BROWSER}: passed` : `${BROWSER}: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
