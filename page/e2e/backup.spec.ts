import { expect, test } from '@playwright/test';
import { keepScreenshot } from './screenshots';

test('Settings shows the backup after the first cycle, and asks a signed-out user to sign in', async ({
  page,
}, testInfo) => {
  await page.goto('/?page=settings');
  await expect(page.getByRole('heading', { name: 'Your data' })).toBeVisible();
  await expect(page.getByTestId('backup-status')).toHaveText('Backed up to your norvu account · last synced just now');
  await page.getByTestId('backup-status').scrollIntoViewIfNeeded();
  await keepScreenshot(page, testInfo, 'settings-backup');

  await page.goto('/?page=settings&signedOut');
  await expect(page.getByText('Sign in to back up your calls and notes to your norvu account.')).toBeVisible();
  await page.getByText('Sign in to back up your calls and notes to your norvu account.').scrollIntoViewIfNeeded();
  await keepScreenshot(page, testInfo, 'settings-backup-signed-out');
});
