import { expect, test, type Browser, type Page } from '@playwright/test';
import { app, approveShownCode, recordOpenedUrls } from './accounts';

// The join flow against the real local service, with Chromium's fake camera and microphone.
// Without the desktop host the voice engine reads as ready (the browser form of the bridge).

/** From the details page: "Log in", then approve the code on the service's site as the account. */
async function logInFromDetails(page: Page, browser: Browser, email: string) {
  await page.getByRole('button', { name: 'Log in' }).click();
  await approveShownCode(page, browser, { email });
}

/** Opens the app, accepts analytics (so the room's start is measured) and types a code. */
async function enterCode(page: Page, typed: string) {
  await recordOpenedUrls(page);
  await page.goto(app());
  await page.getByRole('button', { name: 'Accept All' }).click();
  await page.getByRole('button', { name: 'Join an interview' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Enter your interview code' })).toBeVisible();
  await page.getByLabel('Interview code or link').pressSequentially(typed);
}

test.describe('joining an interview against the local service', () => {
  test('an open interview: code, sign-in, details, device check, then the room', async ({
    page,
    browser,
  }) => {
    await enterCode(page, 'k7qm4d2p');
    await expect(page.getByLabel('Interview code or link')).toHaveValue('K7QM-4D2P');
    await expect(page.getByText('Code found')).toBeVisible();
    await expect(page.getByText('Operations Coordinator')).toBeVisible();
    await expect(page.getByText('Harbour & Pine Ltd · about 20 minutes')).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();

    await expect(page.getByRole('heading', { name: 'Sign in to take this interview' })).toBeVisible();
    await expect(
      page.getByText(/^Harbour & Pine moves fresh produce .* This first round is a conversation/),
    ).toBeVisible();
    await logInFromDetails(page, browser, 'candidate@example.com');

    await expect(page.getByRole('heading', { name: 'Welcome, Ngozi' })).toBeVisible({ timeout: 20_000 });
    await expect(page.getByLabel('Full name')).toHaveValue('Ngozi Eze');
    await page.getByRole('button', { name: 'Continue to device check' }).click();
    await expect(page.getByRole('alert')).toHaveText('Please agree to the privacy notice to continue.');
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Continue to device check' }).click();

    await expect(page.getByRole('heading', { level: 1, name: 'Ready to start?' })).toBeVisible();
    await expect(page.getByText('Operations Coordinator · Harbour & Pine Ltd')).toBeVisible();
    const rows = page.getByRole('list', { name: 'Checks' });
    await expect(rows.locator('[data-row=camera]')).toContainText('Working');
    await expect(rows.locator('[data-row=engine]')).toContainText('On this computer');
    await expect(rows.locator('[data-row=connection]')).toContainText(/\d+ ms/);
    await expect(page.getByLabel('Your camera preview')).toBeVisible();
    const start = page.getByRole('button', { name: 'Start interview' });
    await expect(start).toBeEnabled();

    const started = page.waitForRequest(
      (r) => r.url().endsWith('/v1/analytics/collect') && (r.postData() ?? '').includes('interview_start'),
    );
    await start.click();
    expect(JSON.parse((await started).postData() ?? '{}').events[0].params.mode).toBe('interview');
    await expect(page.getByRole('heading', { level: 1, name: 'Ready to start?' })).toBeHidden();
  });

  test('a personal passcode takes the invitation’s details', async ({ page, browser }) => {
    await enterCode(page, 'PC4T-9WMX');
    await expect(page.getByText('Personal passcode for Ngozi Eze')).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();
    await expect(page.getByText('Invited as candidate@example.com?', { exact: false })).toBeVisible();
    await logInFromDetails(page, browser, 'candidate@example.com');

    await expect(page.getByRole('heading', { name: 'Welcome, Ngozi' })).toBeVisible({ timeout: 20_000 });
    await expect(
      page.getByText('These are the details Harbour & Pine Ltd has for you.', { exact: false }),
    ).toBeVisible();
    await expect(page.getByLabel('Email')).toHaveValue('candidate@example.com');
    await expect(page.getByLabel('Email')).not.toBeEditable();
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Continue to device check' }).click();
    await expect(page.getByText('Finance Analyst · Harbour & Pine Ltd')).toBeVisible();
  });

  test('a paused interview leads to its state page', async ({ page }) => {
    await enterCode(page, 'PZ6R3MWB');
    await expect(page.getByText('Not available')).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();
    await expect(page.getByRole('heading', { level: 1, name: 'This interview is paused' })).toBeVisible();
    await expect(
      page.getByText('Harbour & Pine Ltd has paused new interviews for Delivery Driver. Try again later', {
        exact: false,
      }),
    ).toBeVisible();
    await expect(page).toHaveTitle('Velmora');
  });

  test.describe('from Abuja', () => {
    test.use({
      geolocation: { latitude: 9.07, longitude: 7.48, accuracy: 30 },
      permissions: ['geolocation'],
    });

    test('a place outside the allowed ones leads to the region page with the place named', async ({
      page,
      browser,
    }) => {
      let sessionsCalls = 0;
      page.on('request', (r) => {
        if (r.url().endsWith('/sessions')) sessionsCalls++;
      });
      await enterCode(page, 'LG5A-7QRS');
      await page.getByRole('button', { name: 'Continue' }).click();
      await logInFromDetails(page, browser, 'candidate@example.com');
      // Location is already allowed, so the check runs by itself.
      await expect(
        page.getByRole('heading', { level: 1, name: "This interview isn't available in your region" }),
      ).toBeVisible({ timeout: 20_000 });
      await expect(
        page.getByText("it isn't open where you are (Federal Capital Territory, Nigeria).", { exact: false }),
      ).toBeVisible();
      expect(sessionsCalls).toBe(0);
    });
  });
});
