import { expect, test, type Page } from '@playwright/test';

const API = 'http://localhost:8750';

/** Holds back every module script until released, so only the start page and its theme script run. */
async function holdModules(page: Page) {
  let release: () => void = () => undefined;
  const released = new Promise<void>((r) => (release = r));
  await page.route('**/assets/*.js', async (route) => {
    await released;
    await route.continue();
  });
  return () => release();
}

function collectProblems(page: Page) {
  const problems: string[] = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy|Refused to/i.test(m.text())) problems.push(m.text());
  });
  return problems;
}

const backgroundOf = (page: Page) =>
  page.evaluate(() => ({
    attr: document.documentElement.getAttribute('data-vl-theme'),
    html: getComputedStyle(document.documentElement).backgroundColor,
    loader: (() => {
      const el = document.querySelector('.vl-bl');
      return el ? getComputedStyle(el).backgroundColor : null;
    })(),
    appRan: document.querySelector('#root .vl-frame') !== null,
  }));

test.describe('theme before the application', () => {
  const cases = [
    { stored: 'light', system: 'dark' as const, theme: 'light', bg: 'rgb(244, 245, 247)' },
    { stored: 'dark', system: 'light' as const, theme: 'dark', bg: 'rgb(15, 17, 21)' },
    { stored: null, system: 'dark' as const, theme: 'dark', bg: 'rgb(15, 17, 21)' },
    { stored: 'sepia', system: 'light' as const, theme: 'light', bg: 'rgb(244, 245, 247)' },
  ];
  for (const c of cases) {
    test(`stored ${c.stored ?? 'nothing'} with a ${c.system} system paints ${c.theme} first`, async ({
      page,
    }) => {
      const problems = collectProblems(page);
      await page.emulateMedia({ colorScheme: c.system });
      await page.addInitScript((value) => {
        if (value === null) localStorage.removeItem('vl.theme');
        else localStorage.setItem('vl.theme', value);
      }, c.stored);
      await page.route(`${API}/**`, (route) => route.abort());
      const release = await holdModules(page);
      // Module scripts hold back DOMContentLoaded, so wait only for the document itself.
      await page.goto('./', { waitUntil: 'commit' });
      await expect(page.locator('.vl-bl[role="status"]')).toBeVisible();
      // Nothing paints before the start page's stylesheet is in; on a busy machine the DOM
      // can be read before it arrives, so wait for it rather than read an unpainted state.
      await page.waitForFunction(() =>
        Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')).every(
          (l) => l.sheet,
        ),
      );
      expect(await backgroundOf(page)).toEqual({ attr: c.theme, html: c.bg, loader: c.bg, appRan: false });
      release();
      await expect(page.locator('.vl-frame')).toBeVisible();
      expect((await backgroundOf(page)).html).toBe(c.bg);
      expect(problems).toEqual([]);
    });
  }
});

test('the start page mounts the application under the content security policy', async ({ page }) => {
  const problems = collectProblems(page);
  await page.route(`${API}/**`, (route) => route.abort());
  await page.goto('./');
  await expect(page).toHaveTitle('Velmora');
  await expect(page.getByRole('heading', { level: 1, name: "Can't reach Velmora" })).toBeVisible();
  // The service comes back (with no account signed in): "Try again" leads to the welcome page.
  await page.unroute(`${API}/**`);
  await page.route(`${API}/**`, (route) =>
    route.fulfill({
      status: route.request().url().endsWith('/v1/client-config') ? 200 : 404,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: '{}',
    }),
  );
  await page.getByRole('button', { name: 'Try again' }).click();
  // The consent banner floats over the page's foot until it is answered.
  await page.getByRole('button', { name: 'Reject Non-Essential' }).click();
  await page.getByRole('button', { name: 'Preferences' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'App preferences' })).toBeVisible();
  await page.getByRole('tab', { name: 'General' }).click();
  await page.getByRole('radio', { name: 'Light' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-vl-theme', 'light');
  expect(problems).toEqual([]);
});
