// The main window comes back where and as large as it was, not at the creation defaults.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { hostBinary } from './lib/paths.mjs';
import { WebDriver } from './lib/webdriver.mjs';

let driver;

before(async () => {
  const dir = join(process.env.XDG_CONFIG_HOME, 'com.velmora.app');
  mkdirSync(dir, { recursive: true });
  const saved = { main: { width: 1100, height: 700, x: 30, y: 40, maximized: false, visible: true, decorated: true, fullscreen: false } };
  writeFileSync(join(dir, '.window-state.json'), JSON.stringify(saved));
  driver = await WebDriver.start();
  await driver.newSession(hostBinary());
  await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
});

after(async () => {
  await driver?.quit();
});

test('the saved size and position win over 1280 × 820 and centring', async () => {
  const rect = await driver.windowRect();
  assert.deepEqual({ x: rect.x, y: rect.y, width: rect.width, height: rect.height }, { x: 30, y: 40, width: 1100, height: 700 });
  // The page lays out in the restored size.
  assert.equal(await driver.execute('return window.innerWidth'), 1100);
});
