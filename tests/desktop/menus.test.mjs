// The application menu's shortcuts and the tray menu, used as a person would: keys typed into
// the window, and clicks on the tray menu the way a panel sends them (D-Bus menu events).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { call } from './lib/bridge.mjs';
import { hostBinary, hostTool } from './lib/paths.mjs';
import { WebDriver } from './lib/webdriver.mjs';

const run = promisify(execFile);
const trayMenu = ['--session', '--dest', 'com.velmora.app', '--object-path', '/org/ayatana/NotificationItem/com_velmora_app/Menu'];
let driver;

const press = (combo) => run(hostTool('x11_window'), ['key', 'velmora', combo]);
const menuEvents = () => driver.execute('return window.__menu');

// The tray menu's items as the panel sees them: [{id, label, enabled, separator}].
async function trayItems() {
  const { stdout } = await run('gdbus', ['call', ...trayMenu, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  return [...stdout.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)].map(([, id, props]) => ({
    id: Number(id),
    label: /'label': <'([^']*)'>/.exec(props)?.[1] ?? '',
    enabled: !/'enabled': <false>/.test(props),
    separator: /'type': <'separator'>/.test(props),
  }));
}

async function clickTray(label) {
  const item = (await trayItems()).find((i) => i.label === label);
  assert.ok(item, `no tray item ${label}`);
  await run('gdbus', ['call', ...trayMenu, '--method', 'com.canonical.dbusmenu.Event', '--', String(item.id), 'clicked', '<0>', '0']);
}

before(async () => {
  driver = await WebDriver.start();
  await driver.newSession(hostBinary());
  await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
  await driver.executeAsync(`const done = arguments[0];
    window.__menu = [];
    window.__VELMORA__.listen('menu', (p) => window.__menu.push(p)).then(() => done());`);
});

after(async () => {
  await driver?.quit();
});

test('zoom shortcuts scale the page in steps of 0.1 between 0.6 and 2.0', async () => {
  const width = () => driver.execute('return window.innerWidth');
  const actual = await width();
  for (let i = 0; i < 11; i++) await press('ctrl+equal');
  await driver.waitFor(async () => Math.abs((await width()) - actual / 2) <= 1, { what: 'zoom 2.0' });
  await press('ctrl+0');
  await driver.waitFor(async () => (await width()) === actual, { what: 'actual size' });
  for (let i = 0; i < 6; i++) await press('ctrl+minus');
  await driver.waitFor(async () => Math.abs((await width()) - actual / 0.6) <= 1, { what: 'zoom 0.6' });
  await press('ctrl+0');
  await driver.waitFor(async () => (await width()) === actual, { what: 'actual size again' });
  assert.deepEqual(await menuEvents(), [], 'zoom is the host’s own');
});

test('menu shortcuts follow the menu state: Join outside an interview, End only inside one', async () => {
  await press('ctrl+shift+e'); // disabled outside an interview
  await press('ctrl+j');
  await driver.waitFor(async () => (await menuEvents()).length === 1, { what: 'the join item' });
  assert.equal(await call(driver, 'set_menu_state', { patch: { inCall: true } }), null);
  await press('ctrl+j'); // now disabled
  await press('ctrl+shift+e');
  await driver.waitFor(async () => (await menuEvents()).length === 2, { what: 'the end item' });
  assert.deepEqual(await menuEvents(), ['join', 'end']);
});

test('the tray menu follows the call and its items reach the window and the page', async () => {
  // Still in the call from the previous test, microphone muted.
  assert.equal(await call(driver, 'set_menu_state', { patch: { muted: true } }), null);
  const inCall = await trayItems();
  assert.deepEqual(
    inCall.map((i) => (i.separator ? '---' : `${i.label}${i.enabled ? '' : ' (off)'}`)),
    ['Open Velmora', 'Join an Interview… (off)', '---', 'Unmute', '---', 'Preferences…', 'Quit Velmora'],
  );
  // Quitting during an interview asks the room instead.
  await clickTray('Quit Velmora');
  await driver.waitFor(async () => (await menuEvents()).length === 3, { what: 'the end request' });
  assert.equal((await menuEvents())[2], 'end');

  assert.equal(await call(driver, 'set_menu_state', { patch: { inCall: false, muted: false } }), null);
  assert.deepEqual(
    (await trayItems()).map((i) => i.label),
    ['Open Velmora', 'Join an Interview…', '', 'Preferences…', 'Quit Velmora'],
  );
  // From the tray the hidden window comes back, and page items show it too.
  await run(hostTool('x11_window'), ['close', 'velmora']);
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'hidden', {
    what: 'the window to hide',
  });
  await clickTray('Open Velmora');
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'visible', {
    what: 'the window to come back',
  });
  await run(hostTool('x11_window'), ['close', 'velmora']);
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'hidden', {
    what: 'the window to hide again',
  });
  await clickTray('Preferences…');
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'visible', {
    what: 'the window for the preferences',
  });
  assert.deepEqual((await menuEvents()).slice(3), ['preferences']);
});
