// Device sign-in against the test's own service: the app shows a code, a second browser
// context plays the user's default browser and approves it on the service's site.
import { expect, type Browser, type Page } from '@playwright/test';

export const app = () => process.env.VELMORA_E2E_APP ?? '';

export type Account = { email: string } | { create: { name: string; email: string; hiring: boolean } };

/** The app opens the approval page in the default browser: record the address instead. */
export async function recordOpenedUrls(page: Page) {
  await page.addInitScript(() => {
    const opened: string[] = [];
    (window as unknown as { openedUrls: string[] }).openedUrls = opened;
    window.open = (url?: string | URL) => {
      opened.push(String(url));
      return null;
    };
  });
}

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

/** With the device sign-in page showing its code, approves it in a browser context of its own. */
export async function approveShownCode(page: Page, browser: Browser, account: Account) {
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
    await approveInBrowser(site, code, account);
  } finally {
    await other.close();
  }
}
