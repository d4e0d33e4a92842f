import { expect, test } from '@playwright/test';
import { keepScreenshot } from './screenshots';

// The interview window as the preview shows it: an overlay of the main window, drawn from the stores.
test('the interview window from chat to a solved problem and a behavioral answer', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  await page.goto('/');
  await expect(page.getByTestId('view')).toBeVisible();

  // The show-or-hide shortcut, caught by the preview's keyboard stand-in.
  await page.keyboard.press('Control+Alt+Shift+KeyA');
  const popup = page.getByTestId('interview');
  await expect(popup).toBeVisible();
  await expect(popup.getByText('Chat about your call')).toBeVisible();
  await expect(popup.getByRole('tablist')).toHaveCount(0);
  await expect(popup.getByRole('button', { name: 'Visible' })).toHaveAttribute('title', /unavailable|capture/i);
  await keepScreenshot(page, testInfo, 'interview-chat');

  await popup.getByRole('combobox', { name: 'Modes' }).selectOption('Interview candidate');
  await expect(popup.getByRole('tab', { name: 'Code & system design' })).toHaveAttribute('aria-selected', 'true');
  await expect(popup.getByText('Your solution goes here')).toBeVisible();

  const box = popup.getByRole('textbox', { name: 'Ask norvu' });
  await box.fill('Count the distinct values in a list of integers.');
  await box.press('Enter');
  await expect(popup.getByText('SAY FIRST')).toBeVisible({ timeout: 15_000 });
  await expect(popup.getByRole('button', { name: 'v1' })).toHaveAttribute('aria-pressed', 'true');
  await expect(popup.getByText('Tests are not run in the browser preview.')).toBeVisible({ timeout: 15_000 });
  const toggle = popup.getByRole('button', { name: /^(Walkthrough|solution\.py)$/ });
  const before = await toggle.textContent();
  await toggle.click();
  await expect(
    popup.getByRole('button', { name: before === 'Walkthrough' ? 'solution.py' : 'Walkthrough' }),
  ).toBeVisible();
  await keepScreenshot(page, testInfo, 'interview-solution');

  await popup.getByRole('tab', { name: 'Behavioral' }).click();
  await expect(popup.getByText('Ask, or press Answer next question when you know one is coming.')).toBeVisible();
  await box.fill('Tell me about a time you disagreed with your manager.');
  await box.press('Enter');
  await expect(popup.getByText('SAY', { exact: true })).toBeVisible({ timeout: 15_000 });
  await expect(popup.getByText("I'd start by asking what the team needs most,", { exact: false })).toBeVisible();
  await keepScreenshot(page, testInfo, 'interview-behavioral');

  await page.keyboard.press('Escape');
  await expect(popup).toHaveCount(0);
});
