// The host's window, app scheme and command bridge, driven through the real web view.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { call, invoke } from './lib/bridge.mjs';
import { hostBinary, hostTool } from './lib/paths.mjs';
import { WebDriver } from './lib/webdriver.mjs';

const run = promisify(execFile);
const home = process.env.HOME;
const configHome = process.env.XDG_CONFIG_HOME;
const dataHome = process.env.XDG_DATA_HOME;
const openedLog = join(process.env.XDG_RUNTIME_DIR, 'default-browser.log');

// The harness's private desktop gets a default browser that only writes down what it was
// asked to open, so handing an address to the browser can be seen and opens nothing.
function installRecordingBrowser() {
  const script = join(dataHome, 'record-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dataHome, 'applications'), { recursive: true });
  writeFileSync(
    join(dataHome, 'applications', 'velmora-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  );
  const handler = 'velmora-test-browser.desktop';
  writeFileSync(
    join(configHome, 'mimeapps.list'),
    `[Default Applications]\nx-scheme-handler/http=${handler}\nx-scheme-handler/https=${handler}\n` +
      `x-scheme-handler/mailto=${handler}\n`,
  );
}

const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);

// Every file under `dir` that contains `needle`.
function filesContaining(dir, needle) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    let st;
    try {
      st = statSync(path);
    } catch {
      continue; // sockets and files that vanished
    }
    if (st.isDirectory()) found.push(...filesContaining(path, needle));
    else if (st.isFile() && st.size < 64 << 20 && readFileSync(path).includes(needle)) found.push(path);
  }
  return found;
}

let driver;

before(async () => {
  installRecordingBrowser();
  driver = await WebDriver.start();
  await driver.newSession(hostBinary());
  await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
});

after(async () => {
  await driver?.quit();
});

test('the start page comes from the embedded store with the content security policy', async () => {
  assert.equal(await driver.url(), 'velmora-app://localhost/index.html');
  assert.equal(await driver.title(), 'Velmora');
  const answers = await driver.executeAsync(`const done = arguments[0];
    const script = document.querySelector('script[src]').getAttribute('src');
    Promise.all(['/index.html', script, '/no-such-file.js'].map((p) => fetch(p).then((r) => ({
      status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'),
    })))).then(done, (e) => done(String(e)));`);
  const [page, js, missing] = answers;
  assert.equal(page.status, 200);
  assert.match(page.type, /^text\/html/);
  assert.match(page.csp, /^default-src 'self'; connect-src 'self' /);
  assert.match(page.csp, /script-src 'self' 'wasm-unsafe-eval'/);
  assert.equal(js.status, 200);
  assert.match(js.type, /^text\/javascript/);
  assert.equal(missing.status, 404);
  // The module script ran: the application rendered into its root.
  await driver.waitFor(() => driver.execute('return document.getElementById("root")?.childElementCount > 0'), {
    what: 'the application to render',
  });
});

test('app_info describes this development build', async () => {
  assert.deepEqual(await call(driver, 'app_info'), {
    version: '1.0.1',
    platform: 'linux',
    site: 'http://localhost:8751',
    packaged: false,
  });
});

test('the session token is kept in the keyring, with the 512-byte rule', async () => {
  assert.equal(await call(driver, 'session_token_get'), null);
  const token = 'velmora-token-'.padEnd(512, 'x');
  assert.equal(await call(driver, 'session_token_set', { token }), null);
  assert.equal(await call(driver, 'session_token_get'), token);

  for (const bad of [token + 'y', '']) {
    assert.deepEqual(await invoke(driver, 'session_token_set', { token: bad }), {
      ok: false,
      reason: 'not a session token',
      type: 'string',
    });
  }
  assert.equal(await call(driver, 'session_token_get'), token, 'a rejected token changes nothing');
  // The secret is in the keyring's encrypted file, never in a plain one.
  assert.deepEqual(
    [home, configHome, dataHome].flatMap((dir) => filesContaining(dir, 'velmora-token-')),
    [],
  );

  assert.equal(await call(driver, 'session_token_clear'), null);
  assert.equal(await call(driver, 'session_token_clear'), null);
  assert.equal(await call(driver, 'session_token_get'), null);
});

test('set_theme sets the native theme unless the system decides', async () => {
  // The page follows the system itself while its preference is "system", so it may turn a
  // forced dark back at once: record every change rather than sample the end state.
  await driver.execute(`const mq = matchMedia('(prefers-color-scheme: dark)');
    window.__schemes = [mq.matches];
    mq.addEventListener('change', (e) => window.__schemes.push(e.matches));`);
  const initial = (await driver.execute('return window.__schemes'))[0];
  assert.equal(initial, false, 'the harness desktop prefers light');
  assert.equal(await call(driver, 'set_theme', { theme: 'dark', followSystem: false }), null);
  await driver.waitFor(async () => (await driver.execute('return window.__schemes')).includes(true), {
    what: 'the native dark preference',
  });
  assert.equal(await call(driver, 'set_theme', { theme: 'dark', followSystem: true }), null);
  await driver.waitFor(
    async () => (await driver.execute('return matchMedia("(prefers-color-scheme: dark)").matches')) === initial,
    { what: "the system's preference again" },
  );
});

test("the app's own page may use the microphone, the camera and notifications", async () => {
  const media = await driver.executeAsync(`const done = arguments[0];
    navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(
      (stream) => { const kinds = stream.getTracks().map((t) => t.kind).sort(); stream.getTracks().forEach((t) => t.stop()); done(kinds); },
      (e) => done('refused: ' + e.name));`);
  assert.deepEqual(media, ['audio', 'video']);
  assert.equal(await driver.execute('return Notification.permission'), 'granted');
  // Screen capture is not part of an interview.
  const screen = await driver.executeAsync(`const done = arguments[0];
    navigator.mediaDevices.getDisplayMedia ? navigator.mediaDevices.getDisplayMedia({ video: true }).then(
      (s) => { s.getTracks().forEach((t) => t.stop()); done('granted'); }, (e) => done(e.name)) : done('NotAllowedError');`);
  assert.notEqual(screen, 'granted');
});

test('bad calls are rejected with plain messages, and the raw handler is out of reach', async () => {
  const cases = [
    [['no_such_command'], 'unknown command "no_such_command"'],
    [['set_theme', { theme: 'dark' }], 'command set_theme: missing argument "followSystem"'],
    [['session_token_set', { token: 42 }], 'command session_token_set: argument "token" must be a string'],
    [['save_file', { name: 'a.txt', data: [1, 256] }], 'command save_file: argument "data" must be an array of numbers 0 to 255'],
    [['set_menu_state', { patch: { inCall: 'yes' } }], 'command set_menu_state: patch field "inCall" must be a boolean'],
    [['plugin:opener|open_url', { url: 'file:///etc/passwd' }], 'only http, https and mailto addresses can be opened'],
  ];
  for (const [[command, args], error] of cases) {
    assert.deepEqual(await invoke(driver, command, args), { ok: false, reason: error, type: 'string' }, command);
  }
  // Page scripts only see the wrapper; the message handler lives in an isolated world.
  assert.equal(await driver.execute('return typeof window.webkit?.messageHandlers?.velmora'), 'undefined');
});

test('save_file shows the native Save dialog; cancelling it answers false', async () => {
  await driver.execute(`window.__saved = 'pending';
    window.__VELMORA__.invoke('save_file', { name: 'report.txt', data: [104, 105] })
      .then((v) => { window.__saved = v; }, (e) => { window.__saved = 'rejected: ' + e; });`);
  // The dialog is a window of its own; close it as a user would.
  await driver.waitFor(
    () => run(hostTool('x11_window'), ['close', 'velmora', 'Save File']).then(() => true, () => false),
    { what: 'the Save dialog' },
  );
  await driver.waitFor(async () => (await driver.execute('return window.__saved')) !== 'pending', {
    what: 'the answer',
  });
  assert.equal(await driver.execute('return window.__saved'), false);
  assert.equal(await driver.execute('return document.visibilityState'), 'visible');
});

test('save_file writes the bytes where the Save dialog says', async () => {
  await driver.execute(`window.__saved = 'pending';
    window.__VELMORA__.invoke('save_file', { name: 'velmora-saved.txt', data: [104, 105, 0, 255] })
      .then((v) => { window.__saved = v; }, (e) => { window.__saved = 'rejected: ' + e; });`);
  // Accept the suggested name in the dialog's default folder (home: the harness's desktop
  // has no Downloads folder).
  await driver.waitFor(
    () => run(hostTool('x11_window'), ['enter', 'velmora', 'Save File']).then(() => true, () => false),
    { what: 'the Save dialog' },
  );
  await driver.waitFor(async () => (await driver.execute('return window.__saved')) !== 'pending', {
    what: 'the answer',
  });
  assert.equal(await driver.execute('return window.__saved'), true);
  assert.deepEqual([...readFileSync(join(home, 'velmora-saved.txt'))], [104, 105, 0, 255]);
});

test('navigation away from the app is refused and the address goes to the default browser', async () => {
  await driver.execute('location.href = "https://example.com/velmora-navigation"');
  await driver.waitFor(() => opened().length === 1, { what: 'the default browser to be asked' });
  // A link that asks for a new window, clicked by the user.
  await driver.execute(`const a = document.createElement('a');
    a.id = 'external-link'; a.href = 'https://example.com/velmora-new-window'; a.target = '_blank';
    a.textContent = 'external'; document.body.prepend(a);`);
  await driver.click('#external-link');
  await driver.waitFor(() => opened().length === 2, { what: 'the default browser to be asked again' });
  assert.deepEqual(opened(), ['https://example.com/velmora-navigation', 'https://example.com/velmora-new-window']);
  assert.equal(await driver.url(), 'velmora-app://localhost/index.html');
  assert.equal(await driver.execute('return document.title'), 'Velmora');
  // A script cannot open windows on its own, and other kinds of address go nowhere.
  assert.equal(await driver.execute('return window.open("https://example.com/popup")'), null);
  await driver.execute('document.getElementById("external-link").remove(); location.href = "file:///etc/passwd"');
  assert.equal(await driver.url(), 'velmora-app://localhost/index.html');
  assert.equal(opened().length, 2);
});

const closeWindow = () => run(hostTool('x11_window'), ['close', 'velmora']);

test('closing during an interview keeps the window and asks the room to end it', async () => {
  await driver.executeAsync(`const done = arguments[0];
    window.__menu = { first: [], second: [] };
    Promise.all([
      window.__VELMORA__.listen('menu', (p) => window.__menu.first.push(p)),
      window.__VELMORA__.listen('menu', (p) => window.__menu.second.push(p)),
    ]).then(([unlistenFirst]) => { window.__unlistenFirst = unlistenFirst; done(typeof unlistenFirst); });`);
  assert.equal(await call(driver, 'set_menu_state', { patch: { inCall: true } }), null);
  await closeWindow();
  await driver.waitFor(async () => (await driver.execute('return window.__menu.second.length')) === 1, {
    what: 'the menu event',
  });
  assert.deepEqual(await driver.execute('return window.__menu'), { first: ['end'], second: ['end'] });
  assert.equal(await driver.execute('return document.visibilityState'), 'visible');

  // After unlisten, that handler hears nothing more; the other one still does.
  await driver.execute('window.__unlistenFirst()');
  await closeWindow();
  await driver.waitFor(async () => (await driver.execute('return window.__menu.second.length')) === 2, {
    what: 'the second menu event',
  });
  assert.deepEqual(await driver.execute('return window.__menu.first'), ['end']);
});

test('closing outside an interview hides the window and keeps its state', async () => {
  assert.equal(await call(driver, 'set_menu_state', { patch: { inCall: false } }), null);
  await closeWindow();
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'hidden', {
    what: 'the window to hide',
  });
  const saved = JSON.parse(readFileSync(join(configHome, 'com.velmora.app', '.window-state.json'), 'utf8'));
  assert.equal(saved.main.visible, false);
  assert.ok(saved.main.width >= 980 && saved.main.height >= 660, JSON.stringify(saved));
});
