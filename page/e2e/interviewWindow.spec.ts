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

test("Settings' Interview section and an interview shortcut rebound by pressing keys", async ({ page }, testInfo) => {
  await page.goto('/?page=settings');
  await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
  const section = page.getByRole('region', { name: 'Interview' });
  await expect(section.getByRole('combobox', { name: 'Turn on Interview mode' })).toHaveValue('auto');
  await section.getByRole('combobox', { name: 'Turn on Interview mode' }).selectOption('always');
  await section.getByRole('slider').fill('0.6');
  await expect(section.getByText('See-through: 60%')).toBeVisible();
  const chatPrompt = section.getByText('Outside Interview mode · Plain chat · DEFAULT');
  await chatPrompt.click();
  await section.getByRole('textbox', { name: 'Outside Interview mode · Plain chat' }).fill('Answer in one line.');
  await section.getByRole('button', { name: 'Save prompt' }).last().click();
  await expect(section.getByText('Outside Interview mode · Plain chat · YOURS')).toBeVisible();
  await section.scrollIntoViewIfNeeded();
  await keepScreenshot(page, testInfo, 'settings-interview');

  const row = page.getByRole('button', { name: 'Show or hide the interview window: Ctrl Alt Shift A' });
  await row.click();
  await expect(page.getByRole('button', { name: 'Press new keys…' })).toBeVisible();
  await page.keyboard.press('Shift+KeyJ');
  await expect(page.getByRole('button', { name: 'Press new keys…' })).toBeVisible();
  await page.keyboard.press('Control+Alt+KeyJ');
  const rebound = page.getByRole('button', { name: 'Show or hide the interview window: Ctrl Alt J' });
  await expect(rebound).toBeVisible();
  await rebound.scrollIntoViewIfNeeded();
  await keepScreenshot(page, testInfo, 'settings-interview-shortcuts');
  // The new keys now open the interview window.
  await page.keyboard.press('Control+Alt+KeyJ');
  await expect(page.getByTestId('interview')).toBeVisible();
});

test('Collect context outside a call says to start one first', async ({ page }, testInfo) => {
  await page.goto('/');
  await expect(page.getByTestId('view')).toBeVisible();
  await page.keyboard.press('Control+Alt+Shift+KeyA');
  const popup = page.getByTestId('interview');
  await popup.getByRole('combobox', { name: 'Modes' }).selectOption('Interview candidate');
  await popup.getByRole('button', { name: 'Collect context' }).click();
  const repo = page.getByTestId('repo');
  await expect(repo.getByRole('alert')).toHaveText('Start a call first. Collected files are used only for that call.');
  await keepScreenshot(page, testInfo, 'collector-no-call');
  await repo.getByRole('button', { name: 'Close collect context' }).click();
  await expect(repo).toHaveCount(0);
});
