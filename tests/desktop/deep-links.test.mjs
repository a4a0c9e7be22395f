// velmora:// links and the single instance: later launches hand their command line to the
// running host, whose page hears `deep-link` and finds the link pending.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { waitForApp } from './lib/app.mjs';
import { call } from './lib/bridge.mjs';
import { hostBinary, hostTool } from './lib/paths.mjs';
import { WebDriver } from './lib/webdriver.mjs';

const run = promisify(execFile);
let driver;

// Starts the executable again, as a browser or a person would; it must hand over and exit.
const launchAgain = (...args) => run(hostBinary(), args, { timeout: 20_000 });
const windowCount = async () => Number((await run(hostTool('x11_window'), ['count', 'velmora'])).stdout.trim());
const links = () => driver.execute('return window.__links');

before(async () => {
  driver = await WebDriver.start();
  await driver.newSession(hostBinary());
  await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
  // The page takes the link that started it once, when the boot screen gives way; wait for
  // that, or it could take the first test's link before the test asks for it.
  await waitForApp(driver);
  await driver.executeAsync(`const done = arguments[0];
    window.__links = [];
    window.__VELMORA__.listen('deep-link', (p) => window.__links.push(p)).then(() => done());`);
});

after(async () => {
  await driver?.quit();
});

test('a second launch with a link hands it to the first: deep-link, then pending_link', async () => {
  const link = 'velmora://join?code=ABCD-EFGH&invite=tok-1';
  await launchAgain(link);
  await driver.waitFor(async () => (await links()).length === 1, { what: 'the deep-link event' });
  assert.deepEqual(await links(), [link]);
  assert.equal(await call(driver, 'pending_link'), link);
  assert.equal(await call(driver, 'pending_link'), null, 'taking the link clears it');
  assert.equal(await windowCount(), 1);
});

test('a second launch without a link opens no second window; bad links are dropped', async () => {
  await launchAgain();
  await launchAgain('VELMORA://join?code=ABCD-EFGH', 'velmora://second-is-ignored');
  await launchAgain('velmora:/x', '--flag', 'https://example.com');
  assert.equal(await windowCount(), 1);
  // A round trip through the bridge, after which any event sent earlier has arrived.
  assert.equal(await call(driver, 'pending_link'), null);
  assert.deepEqual(await links(), ['velmora://join?code=ABCD-EFGH&invite=tok-1']);
});

test('a link brings the window back from the tray; of two quick links the second stays pending', async () => {
  await run(hostTool('x11_window'), ['close', 'velmora']);
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'hidden', {
    what: 'the window to hide',
  });
  await launchAgain('velmora://practice?run=1');
  await launchAgain('velmora://practice?run=2');
  await driver.waitFor(async () => (await driver.execute('return document.visibilityState')) === 'visible', {
    what: 'the window to show again',
  });
  await driver.waitFor(async () => (await links()).length === 3, { what: 'both links' });
  assert.deepEqual((await links()).slice(1), ['velmora://practice?run=1', 'velmora://practice?run=2']);
  assert.equal(await call(driver, 'pending_link'), 'velmora://practice?run=2');
});

test('the desktop opens velmora:// links with this executable', async () => {
  const { stdout } = await run('xdg-mime', ['query', 'default', 'x-scheme-handler/velmora']);
  assert.equal(stdout.trim(), 'com.velmora.app.desktop');
  const entry = readFileSync(join(process.env.XDG_DATA_HOME, 'applications', 'com.velmora.app.desktop'), 'utf8');
  assert.ok(entry.includes(`\nExec=${resolve(hostBinary())} %u\n`), entry);
  // The whole way a browser would go: the desktop's opener starts the handler entry.
  await run('xdg-open', ['velmora://join?code=WXYZ-2345']);
  await driver.waitFor(async () => (await links()).length === 4, { what: 'the link opened by the desktop' });
  assert.equal((await links())[3], 'velmora://join?code=WXYZ-2345');
});
