import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hostBinary } from './lib/paths.mjs';
import { WebDriver } from './lib/webdriver.mjs';

let driver;

before(async () => {
  driver = await WebDriver.start();
  await driver.newSession(hostBinary());
});

after(async () => {
  await driver?.quit();
});

test('the host window shows the start page', async () => {
  const title = await driver.waitFor(async () => (await driver.title()) || null, { what: 'page title' });
  assert.equal(title, 'Velmora');
});
