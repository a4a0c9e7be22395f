import { expect, test, type Browser, type Page } from '@playwright/test';
import { app, approveShownCode, recordOpenedUrls, type Account } from './accounts';

async function signIn(page: Page, browser: Browser, account: string | Account) {
  await recordOpenedUrls(page);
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
  await approveShownCode(page, browser, typeof account === 'string' ? { email: account } : account);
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
