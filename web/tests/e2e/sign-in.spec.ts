import { expect, test, type Browser, type Page } from '@playwright/test';

// Set by the global setup: the UI copy that talks to the test's own service.
const app = () => process.env.VELMORA_E2E_APP ?? '';

/** Approves the code the app shows, in the browser page the app opened, as the given account. */
async function approveInBrowser(site: Page, code: string, email: string) {
  await site.getByLabel('Code').fill(code);
  await site.getByRole('button', { name: 'Continue' }).click();
  await site.locator('#signin-email').fill(email);
  await site.getByRole('button', { name: 'Sign in' }).click();
  await site.getByRole('button', { name: /^Approve/ }).click();
}

async function signIn(page: Page, browser: Browser, email: string) {
  // The app opens the approval page in the default browser: record the address instead, and
  // play that browser in a context of its own.
  await page.addInitScript(() => {
    const opened: string[] = [];
    (window as unknown as { openedUrls: string[] }).openedUrls = opened;
    window.open = (url?: string | URL) => {
      opened.push(String(url));
      return null;
    };
  });
  await page.goto(app());
  await expect(page.getByRole('heading', { level: 1, name: 'Your interview, on your time.' })).toBeVisible();
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.getByText('Type this code in your browser to finish signing in')).toBeVisible();
  const code = (await page.locator('.cv-code [aria-hidden]').textContent())?.trim() ?? '';
  expect(code).toMatch(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  const opened = await page.evaluate(() => (window as unknown as { openedUrls: string[] }).openedUrls);
  expect(opened).toEqual([`${process.env.VELMORA_E2E_SITE}/device`]);

  const other = await browser.newContext();
  try {
    const site = await other.newPage();
    await site.goto(opened[0]!);
    await approveInBrowser(site, code, email);
  } finally {
    await other.close();
  }
}

test.describe('device sign-in against the local service', () => {
  test('a candidate signs in and lands on their home page', async ({ page, browser }) => {
    await signIn(page, browser, 'candidate@example.com');
    const nav = page.getByRole('navigation', { name: 'Velmora' });
    await expect(nav.getByRole('link', { name: 'Home', exact: true })).toHaveAttribute(
      'aria-current',
      'page',
    );
    await expect(nav.getByText('candidate@example.com')).toBeVisible();
    await expect(page).toHaveTitle('Home · Velmora');
  });

  test('a hiring account without a workspace lands on the set-up page with its invitation', async ({
    page,
    browser,
  }) => {
    await signIn(page, browser, 'invited@example.com');
    await expect(page.getByRole('heading', { level: 1, name: 'Join Harbour & Pine Ltd' })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Accept invitation' })).toBeVisible();
  });

  test('a workspace member lands on the workspace overview', async ({ page, browser }) => {
    await signIn(page, browser, 'member@harbourpine.example');
    const nav = page.getByRole('navigation', { name: 'Workspace' });
    await expect(nav.getByRole('link', { name: 'Overview' })).toHaveAttribute('aria-current', 'page');
    await expect(nav.getByText('Harbour & Pine Ltd')).toBeVisible();
  });

  test('signing out from the account menu returns to the welcome page', async ({ page, browser }) => {
    await signIn(page, browser, 'candidate@example.com');
    await page.getByRole('button', { name: /candidate@example\.com/ }).click();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await expect(
      page.getByRole('heading', { level: 1, name: 'Your interview, on your time.' }),
    ).toBeVisible();
  });
});
