// In every page and frame: finds login forms, puts Corvalen's icon into their
// fields, and fills a form when the user picks an account, never before. A
// frame of another origin than the page is left alone altogether, and a
// field that is not visible is never filled. The accounts come from the
// background for this frame's own address, as the browser reports it.
const ext = globalThis.browser ?? globalThis.chrome;

const USER_TYPES = new Set(['text', 'email', 'tel', '']);
const USERISH = /user|login|email|e-mail|mail|account|ident|name/i;

function sameOriginAsTop() {
  if (window === window.top) return true;
  try {
    return window.top.location.origin === window.location.origin;
  } catch {
    return false;
  }
}

function visible(element) {
  if (!element || !element.isConnected || element.disabled || element.type === 'hidden') return false;
  const style = getComputedStyle(element);
  if (style.display === 'none' || style.visibility !== 'visible' || Number(style.opacity) < 0.1) return false;
  const box = element.getBoundingClientRect();
  if (box.width < 4 || box.height < 4) return false;
  // Pushed off the page to the left or the top.
  if (box.right + window.scrollX <= 0 || box.bottom + window.scrollY <= 0) return false;
  return true;
}

function looksLikeUser(input) {
  const autocomplete = (input.autocomplete || '').toLowerCase();
  if (autocomplete.includes('username') || autocomplete.includes('email') || input.type === 'email') return true;
  return USERISH.test(`${input.name} ${input.id} ${input.placeholder}`);
}

// The login forms of this frame: a visible password field with the visible
// user field before it (in its form, if it has one); or, on the first page
// of a form split over two, a user field alone.
function loginForms() {
  const inputs = [...document.querySelectorAll('input')];
  const forms = [];
  inputs.forEach((input, at) => {
    if (input.type !== 'password' || !visible(input)) return;
    let user = null;
    for (let k = at - 1; k >= 0; --k) {
      const candidate = inputs[k];
      if (input.form && candidate.form !== input.form) continue;
      if (USER_TYPES.has(candidate.type) && visible(candidate)) {
        user = candidate;
        break;
      }
    }
    forms.push({ user, password: input });
  });
  if (forms.length === 0) {
    const user = inputs.find((input) => USER_TYPES.has(input.type) && visible(input) && looksLikeUser(input));
    if (user) forms.push({ user, password: null });
  }
  return forms;
}

function setValue(input, value) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  input.focus();
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

function fill(form, login) {
  // Looked at again now: the page may have hidden a field since.
  if (form.password && !visible(form.password)) return false;
  if (form.user && visible(form.user)) setValue(form.user, login.user);
  if (form.password) setValue(form.password, login.password);
  return true;
}

const MESSAGES = {
  locked: 'Corvalen is locked. Unlock it, then click here again.',
  'not-running': 'Corvalen is not running.',
  'not-connected': 'Not connected to Corvalen.',
  'not-associated': 'Connect this browser to Corvalen first (Corvalen button in the toolbar).',
  'bad-url': 'Corvalen serves http and https pages only.',
};

// --- The icon in the fields and the list under them ---

let shown = null; // the list open now

function closeList() {
  if (shown) shown.remove();
  shown = null;
}

function place(host, field, below) {
  const box = field.getBoundingClientRect();
  host.style.left = `${box.right + window.scrollX - (below ? box.width : 22)}px`;
  host.style.top = below ? `${box.bottom + window.scrollY + 2}px` : `${box.top + window.scrollY + (box.height - 16) / 2}px`;
}

function hostElement(tag) {
  const host = document.createElement(tag);
  host.style.cssText = 'position:absolute;z-index:2147483647;margin:0;padding:0;border:0;';
  return host;
}

function showList(form, field, entries) {
  closeList();
  const host = hostElement('corvalen-list');
  const root = host.attachShadow({ mode: 'closed' });
  const style = document.createElement('style');
  style.textContent =
    'div{font:13px sans-serif;background:#fff;color:#111;border:1px solid #888;min-width:200px;box-shadow:0 2px 6px #0004}' +
    'button{display:block;width:100%;height:28px;text-align:left;border:0;background:#fff;padding:0 8px;font:inherit;cursor:pointer}' +
    'button:hover{background:#e6eefc}p{margin:0;padding:6px 8px;max-width:320px}';
  const list = document.createElement('div');
  for (const entry of entries) {
    if (entry.text !== undefined) {
      const note = document.createElement('p');
      note.textContent = entry.text;
      list.append(note);
      continue;
    }
    const button = document.createElement('button');
    button.textContent = entry.login.name ? `${entry.login.user} (${entry.login.name})` : entry.login.user;
    button.addEventListener('click', (event) => {
      if (!event.isTrusted) return;
      closeList();
      fill(form, entry.login);
    });
    list.append(button);
  }
  root.append(style, list);
  place(host, field, true);
  document.documentElement.append(host);
  shown = host;
}

async function offer(form, field) {
  let answer;
  try {
    answer = await ext.runtime.sendMessage({ kind: 'logins' });
  } catch {
    answer = { error: 'not-connected' };
  }
  if (answer.error) {
    showList(form, field, [{ text: MESSAGES[answer.error] ?? `Corvalen refused: ${answer.error}` }]);
    return;
  }
  if (answer.logins.length === 0) {
    showList(form, field, [{ text: 'Corvalen has no account for this site.' }]);
  } else if (answer.logins.length === 1) {
    closeList();
    fill(form, answer.logins[0]);
  } else {
    showList(form, field, answer.logins.map((login) => ({ login })));
  }
}

const icons = new Map(); // field -> icon host

function iconFor(form, field) {
  if (icons.has(field)) return;
  const host = hostElement('corvalen-icon');
  const root = host.attachShadow({ mode: 'closed' });
  const button = document.createElement('button');
  button.title = 'Fill from Corvalen';
  button.style.cssText = 'width:16px;height:16px;padding:0;border:0;background:transparent;cursor:pointer';
  button.innerHTML =
    '<svg width="16" height="16" viewBox="0 0 16 16"><circle cx="5" cy="8" r="3.5" fill="none" stroke="#2a5db0" stroke-width="2"/>' +
    '<path d="M8.5 8h7M13 8v3M15.5 8v2" stroke="#2a5db0" stroke-width="2" fill="none"/></svg>';
  button.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    event.preventDefault();
    offer(form, field);
  });
  root.append(button);
  place(host, field, false);
  document.documentElement.append(host);
  icons.set(field, host);
}

function scan() {
  for (const [field, host] of icons)
    if (!visible(field)) {
      host.remove();
      icons.delete(field);
    }
  for (const form of loginForms()) {
    if (form.user) iconFor(form, form.user);
    if (form.password) iconFor(form, form.password);
  }
  for (const [field, host] of icons) place(host, field, false);
}

// --- A login sent: offered to Corvalen, which asks the user before saving ---

function watchSubmits() {
  document.addEventListener(
    'submit',
    (event) => {
      const form = event.target;
      const inputs = [...form.querySelectorAll('input')];
      const password = inputs.find((input) => input.type === 'password' && visible(input) && input.value);
      const user = loginForms().find((found) => found.password === password)?.user;
      if (password) {
        ext.runtime.sendMessage({ kind: 'submitted', user: user?.value ?? '', password: password.value }).catch(() => {});
      } else {
        const first = inputs.find((input) => USER_TYPES.has(input.type) && visible(input) && looksLikeUser(input));
        if (first?.value) ext.runtime.sendMessage({ kind: 'first-step', user: first.value }).catch(() => {});
      }
    },
    true,
  );
}

function start() {
  scan();
  let pending = false;
  const later = () => {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      scan();
    }, 200);
  };
  new MutationObserver(later).observe(document.documentElement, { childList: true, subtree: true, attributes: true });
  window.addEventListener('resize', later);
  document.addEventListener('click', (event) => {
    if (shown && !event.composedPath().includes(shown)) closeList();
  });
  watchSubmits();
  ext.runtime.onMessage.addListener((message) => {
    if (message.kind === 'fill-shortcut' && document.hasFocus()) {
      const form = loginForms().find((found) => found.user === document.activeElement || found.password === document.activeElement);
      if (form) offer(form, document.activeElement);
    } else if (message.kind === 'fill' && message.login) {
      const form = loginForms()[0];
      if (form) fill(form, message.login);
    }
  });
}

if (sameOriginAsTop()) start();
