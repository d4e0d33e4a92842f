import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

const liveStatus = (page: Page) =>
  page.evaluate(() => (window.norvuPreview?.['liveCall'] as { status: { kind: string } } | undefined)?.status.kind);

test.describe('updates in the main window', () => {
  test('a new version shows in the sidebar 10 s after start-up, and in Settings with its notes', async ({
    page,
  }, testInfo) => {
    // Paused from the start: on a loaded machine, time flowing by itself would show the banner early.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1_000);
    await page.goto('/?update=2.0.0');
    const banner = page.locator('.update-banner');
    await expect(page.getByRole('navigation')).toBeVisible();
    await page.clock.runFor(9_000);
    await expect(banner).toHaveCount(0);
    await page.clock.runFor(1_500);
    await expect(banner).toContainText('norvu 2.0.0 is ready.');
    await expect(banner.getByRole('button', { name: 'Install and restart' })).toBeVisible();
    await keepScreenshot(page, testInfo, 'update-sidebar-banner');

    await page.getByRole('button', { name: 'Settings' }).click();
    const updates = page.getByRole('region', { name: 'Updates' });
    await expect(updates).toContainText('norvu 2.0.0 is ready');
    await expect(updates).toContainText('Faster suggestions.');
    await updates.scrollIntoViewIfNeeded();
    await keepScreenshot(page, testInfo, 'update-settings');
  });

  test('"Check now" without an update says "norvu is up to date."', async ({ page }, testInfo) => {
    await page.goto('/?page=settings');
    const updates = page.getByRole('region', { name: 'Updates' });
    await expect(updates).toContainText('Check for updates');
    await updates.getByRole('button', { name: 'Check now' }).focus();
    await page.keyboard.press('Enter');
    await expect(updates.getByRole('status')).toHaveText('norvu is up to date.');
    await expect(page.locator('.update-banner')).toHaveCount(0);
    await keepScreenshot(page, testInfo, 'update-up-to-date');
  });

  test('an install refused during a recording says why in Settings and in the sidebar', async ({ page }, testInfo) => {
    await page.clock.install();
    await page.goto('/?update=2.0.0&page=settings');
    await page.clock.runFor(10_500);
    const banner = page.locator('.update-banner');
    await expect(banner).toContainText('norvu 2.0.0 is ready.');
    await page.clock.resume();

    await page.keyboard.press('Control+Shift+L');
    await expect.poll(() => liveStatus(page)).toBe('listening');
    await banner.getByRole('button', { name: 'Install and restart' }).click();

    const refusal = "Couldn't install the update: finish the recording and save the call first.";
    await expect(banner.getByRole('alert')).toHaveText(refusal);
    await expect(page.getByRole('region', { name: 'Updates' }).getByRole('alert')).toHaveText(refusal);
    // The refusal leaves the window usable and the recording running.
    await expect(page.locator('.main-window')).not.toHaveAttribute('aria-busy', 'true');
    expect(await liveStatus(page)).toBe('listening');
    await keepScreenshot(page, testInfo, 'update-refused-while-recording');
    await page.keyboard.press('Control+Shift+L');
  });
});
