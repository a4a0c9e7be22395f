import { expect, test, type Browser, type Page } from '@playwright/test';

// Set by the global setup: the UI copy that talks to the test's own service.
const app = () => process.env.VELMORA_E2E_APP ?? '';

type Account = { email: string } | { create: { name: string; email: string; hiring: boolean } };

/** Approves the code the app shows on the site's page, signing in (or creating the account). */
async function approveInBrowser(site: Page, code: string, account: Account) {
  await site.getByLabel('Code').fill(code);
  await site.getByRole('button', { name: 'Continue' }).click();
  if ('email' in account) {
    await site.locator('#signin-email').fill(account.email);
    await site.getByRole('button', { name: 'Sign in' }).click();
  } else {
    await site.locator('#signup-name').fill(account.create.name);
    await site.locator('#signup-email').fill(account.create.email);
    await site.getByLabel(account.create.hiring ? /running interviews/ : /taking interviews/).check();
    await site.getByRole('button', { name: 'Create account' }).click();
  }
  await site.getByRole('button', { name: /^Approve/ }).click();
}

async function signIn(page: Page, browser: Browser, account: string | Account) {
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
  if (typeof account === 'object' && 'create' in account) {
    await page.getByRole('link', { name: 'Create a free account' }).click();
    await expect(
      page.getByRole('heading', { level: 1, name: 'Create your account in your browser' }),
    ).toBeVisible();
  } else {
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  }
  await expect(page.getByText('Type this code in your browser to finish signing in')).toBeVisible();
  const code = (await page.locator('.cv-code [aria-hidden]').textContent())?.trim() ?? '';
  expect(code).toMatch(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  const opened = await page.evaluate(() => (window as unknown as { openedUrls: string[] }).openedUrls);
  expect(opened).toHaveLength(1);
  expect(opened[0]).toMatch(new RegExp(`^${process.env.VELMORA_E2E_SITE}/device(\\?|$)`));

  const other = await browser.newContext();
  try {
    const site = await other.newPage();
    await site.goto(opened[0]!);
    await approveInBrowser(site, code, typeof account === 'string' ? { email: account } : account);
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

  test('a new organiser account made in the browser lands on the workspace set-up page', async ({
    page,
    browser,
  }) => {
    await signIn(page, browser, { create: { name: 'Ada Obi', email: 'ada@new.example', hiring: true } });
    await expect(
      page.getByRole('heading', { level: 1, name: 'Finish setting up your workspace' }),
    ).toBeVisible();
    await expect(page.getByRole('button', { name: 'Set up workspace' })).toBeVisible();
  });
});
