import { expect, test } from '@playwright/test';

test('the built start page loads and shows the product', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('./');
  await expect(page).toHaveTitle('Velmora');
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('Velmora');
  expect(errors).toEqual([]);
});
