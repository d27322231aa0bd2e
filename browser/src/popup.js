// The toolbar popup: whether Corvalen is running, locked or not connected;
// connecting this browser; and the accounts of the page in the tab, filled
// on a click.
const ext = globalThis.browser ?? globalThis.chrome;

const STATES = {
  unlocked: 'Corvalen is running.',
  locked: 'Corvalen is locked: unlock it in its window.',
  'not-running': 'Corvalen is not running.',
  'not-connected': 'Not connected: Corvalen\u2019s browser host is not installed.',
  connecting: 'Not connected yet.',
  'not-associated': 'Corvalen is running; this browser is not connected to it.',
};

const $ = (id) => document.getElementById(id);

async function activeTab() {
  const [tab] = await ext.tabs.query({ active: true, currentWindow: true });
  return tab;
}

async function showLogins() {
  const tab = await activeTab();
  const list = $('logins');
  list.replaceChildren();
  if (!tab?.url || !/^https?:/.test(tab.url)) return;
  const answer = await ext.runtime.sendMessage({ kind: 'logins', url: tab.url });
  if (answer.error) return;
  if (answer.logins.length === 0) {
    list.textContent = 'No account for this site.';
    return;
  }
  for (const login of answer.logins) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.textContent = `${login.user} (${login.name})`;
    button.addEventListener('click', async () => {
      await ext.tabs.sendMessage(tab.id, { kind: 'fill', login });
      window.close();
    });
    item.append(button);
    list.append(item);
  }
}

async function refresh() {
  const status = await ext.runtime.sendMessage({ kind: 'status' });
  $('state').textContent = STATES[status.state] ?? `Corvalen: ${status.state}`;
  $('state').dataset.state = status.state;
  $('association').hidden = status.state !== 'not-associated';
  $('start').hidden = status.state !== 'not-running';
  if (status.associating?.code) {
    $('asking').hidden = false;
    $('code').textContent = `${status.associating.code.slice(0, 3)} ${status.associating.code.slice(3)}`;
  }
  if (status.associating?.state === 'denied') $('state').textContent = 'Corvalen refused the connection.';
  return status.state;
}

$('associate').addEventListener('click', async () => {
  await ext.runtime.sendMessage({ kind: 'associate' });
  const poll = setInterval(async () => {
    if ((await refresh()) !== 'not-associated') clearInterval(poll);
  }, 500);
});
$('start').addEventListener('click', async () => {
  await ext.runtime.sendMessage({ kind: 'start' });
  setTimeout(refresh, 2000);
});
$('autostart').addEventListener('change', (event) => ext.storage.local.set({ startProgram: event.target.checked }));
ext.storage.local.get('startProgram').then(({ startProgram }) => ($('autostart').checked = Boolean(startProgram)));

// The state follows Corvalen while the popup is open: started, locked, unlocked.
let shownState = null;
async function follow() {
  const state = await refresh();
  if (state === 'unlocked' && shownState !== 'unlocked') showLogins();
  shownState = state;
}
follow();
setInterval(follow, 1000);
