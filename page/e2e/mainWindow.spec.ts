import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

/** Presses Tab until the control named `name` has focus (as a keyboard user would reach it). */
async function tabTo(page: Page, name: string | RegExp, limit = 40): Promise<void> {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement as HTMLInputElement | null;
      const label = element?.labels?.[0]?.textContent;
      return (element?.getAttribute('aria-label') || label || element?.textContent || '').trim();
    });
    if (typeof name === 'string' ? focused === name : name.test(focused)) return;
  }
  throw new Error(`Tab never reached ${String(name)}`);
}

async function press(page: Page, name: string | RegExp, key = 'Enter'): Promise<void> {
  await tabTo(page, name);
  await page.keyboard.press(key);
}

async function expectStep(page: Page, n: number, kicker: string, heading: string): Promise<void> {
  const setup = page.getByRole('dialog', { name: 'Set up norvu' });
  await expect(setup.getByText(`soundcheck ${n}/11`)).toBeVisible();
  await expect(setup.getByText(kicker, { exact: true })).toBeVisible();
  const title = setup.getByRole('heading', { level: 1 });
  await expect(title).toHaveText(heading);
  await expect(title).toBeFocused();
}

test('"Rerun setup" walks all eleven soundcheck steps by keyboard', async ({ page }, testInfo) => {
  await page.goto('/?page=settings');
  await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
  await press(page, 'Rerun setup');
  const setup = page.getByRole('dialog', { name: 'Set up norvu' });

  await expectStep(page, 1, 'mic check, one two', 'Know what to say, live.');
  await expect(setup.getByText('Signed in')).toBeVisible();
  await expect(setup.getByRole('button', { name: 'Skip for now' })).toBeVisible();
  await expect(setup.getByRole('button', { name: 'Back' })).toHaveCount(0);
  await keepScreenshot(page, testInfo, 'soundcheck-01-sign-in');
  await press(page, 'Continue');

  await expectStep(page, 2, 'your kind of calls', 'What brings you here?');
  await press(page, 'Sales', 'Space');
  const sales = setup.getByRole('button', { name: 'Sales', exact: true });
  await expect(sales).toHaveAttribute('aria-pressed', 'true');
  await expect(sales).toHaveText('✓ Sales');
  await press(page, 'Something else', 'Space');
  await expect(setup.getByRole('textbox', { name: 'Tell us more' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'soundcheck-02-use-cases');
  await press(page, 'Back');
  await expectStep(page, 1, 'mic check, one two', 'Know what to say, live.');
  await press(page, 'Continue');
  await expectStep(page, 2, 'your kind of calls', 'What brings you here?');
  await expect(sales).toHaveText('✓ Sales');
  await press(page, 'Continue');

  await expectStep(page, 3, 'speak naturally', "Let's talk languages.");
  await expect(setup.getByText('Main language')).toBeVisible();
  await expect(setup.getByText('Write my notes in')).toBeVisible();
  await keepScreenshot(page, testInfo, 'soundcheck-03-languages');
  await press(page, 'Continue');

  await expectStep(page, 4, 'a little context', 'A little about you.');
  await tabTo(page, 'Name');
  await page.keyboard.type('Alex Rivera');
  await keepScreenshot(page, testInfo, 'soundcheck-04-profile');
  await press(page, 'Continue');
  expect(await page.evaluate(() => (window.norvu?.prefs as { prefs: { profileName: string } }).prefs.profileName)).toBe(
    'Alex Rivera',
  );

  await expectStep(page, 5, 'backstage pass', 'Let norvu hear the room.');
  await expect(setup.getByRole('meter', { name: 'Microphone level' })).toHaveAttribute('aria-valuenow', '0.3');
  await expect(setup.getByRole('meter', { name: 'System audio level' })).toHaveAttribute('aria-valuenow', '0.3');
  await expect(setup.getByText('Ready. Speak or play audio to check the level.')).toHaveCount(2);
  await expect(setup.getByText('Your audio stays on this PC during this check.')).toBeVisible();
  await keepScreenshot(page, testInfo, 'soundcheck-05-permissions');
  await press(page, 'Skip for now');

  await expectStep(page, 6, 'keep in sync', 'Your calendar, in tune.');
  await expect(setup.getByText('Connected', { exact: true })).toBeVisible();
  await keepScreenshot(page, testInfo, 'soundcheck-06-calendar');
  await press(page, 'Continue');

  await expectStep(page, 7, 'your stage', 'On your calls.');
  await expect(setup.getByRole('checkbox', { name: 'Start automatically' })).toBeChecked();
  await keepScreenshot(page, testInfo, 'soundcheck-07-calls');
  await press(page, 'Continue');

  await expectStep(page, 8, 'just for you', 'Only you see norvu.');
  const hide = setup.getByRole('checkbox', { name: 'Hide norvu from screen sharing' });
  await expect(hide).not.toBeChecked();
  await expect(hide).toBeDisabled();
  await expect(setup.getByRole('alert')).toHaveText('Screen protection is unavailable');
  await keepScreenshot(page, testInfo, 'soundcheck-08-privacy');
  await press(page, 'Continue');

  await expectStep(page, 9, 'the ground rules', 'Recording rules.');
  const next = setup.getByRole('button', { name: 'Continue' });
  await expect(next).toBeDisabled();
  await press(page, /I'll let people know when norvu is listening/, 'Space');
  await expect(next).toBeEnabled();
  await keepScreenshot(page, testInfo, 'soundcheck-09-rules');
  await press(page, 'Continue');
  expect(await page.evaluate(() => localStorage.getItem('norvu.soundcheck.recordingConsentAt'))).toMatch(/^\d{4}-/);

  await expectStep(page, 10, 'your cue', 'One key for the answer.');
  await expect(setup.getByText('Press Ctrl Space to continue')).toBeVisible();
  await keepScreenshot(page, testInfo, 'soundcheck-10-shortcut');
  await page.keyboard.press('Control+Space');

  await expectStep(page, 11, 'one last thing', "Soundcheck passed. You're set.");
  await press(page, 'Friend', 'Space');
  await expect(setup.getByRole('button', { name: 'Friend' })).toHaveAttribute('aria-pressed', 'true');
  await keepScreenshot(page, testInfo, 'soundcheck-11-finish');
  await press(page, 'Go live');
  await expect(setup).toHaveCount(0);
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('norvu.soundcheck'))) ?? 'null')).toMatchObject({
    complete: true,
  });
  expect(await page.evaluate(() => localStorage.getItem('norvu.soundcheck.heard'))).toBe('Friend');
});

test('the sidebar, the search palette and the feedback dialog by keyboard', async ({ page }, testInfo) => {
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Coming up' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'page-home');
  const nav = page.getByRole('navigation', { name: 'Main' });
  for (const [entry, title, shot] of [
    ['Chat', 'Ask your calls', 'page-chat'],
    ['Action items', 'Open action items', 'page-action-items'],
    ['Knowledge and prompts', 'Knowledge and prompts', 'page-knowledge'],
    ['Settings', 'Settings', 'page-settings'],
  ] as const) {
    await nav.getByRole('button', { name: new RegExp(`^${entry}`) }).focus();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('heading', { level: 1, name: title })).toBeVisible();
    await expect(nav.getByRole('button', { name: new RegExp(`^${entry}`) })).toHaveAttribute('aria-current', 'page');
    await keepScreenshot(page, testInfo, shot);
  }

  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Search' });
  const input = palette.getByRole('combobox', { name: 'Search' });
  await expect(input).toBeFocused();
  await expect(input).toHaveAttribute('placeholder', 'Search people, folders, companies, meetings, or knowledge');
  // The card keeps its size while a query is typed, whatever is found (measured once it has risen into place).
  const height = async () => {
    await palette.evaluate((card) => Promise.all(card.getAnimations().map((rise) => rise.finished)));
    return (await palette.boundingBox())?.height;
  };
  const opened = await height();
  await page.keyboard.type('go');
  const options = palette.getByRole('option');
  await expect(options.first()).toHaveAttribute('aria-selected', 'true');
  const count = await options.count();
  await page.keyboard.press('ArrowUp');
  await expect(options.nth(count - 1)).toHaveAttribute('aria-selected', 'true');
  await page.keyboard.press('ArrowDown');
  await expect(options.first()).toHaveAttribute('aria-selected', 'true');
  await page.keyboard.type(' home');
  await expect(options).toHaveText(['Go to home']);
  expect(await height()).toBe(opened);
  await keepScreenshot(page, testInfo, 'palette');
  await page.keyboard.press('Enter');
  await expect(palette).toHaveCount(0);
  await expect(page.getByRole('heading', { level: 1, name: 'Coming up' })).toBeVisible();

  await page.keyboard.press('Control+k');
  await page.keyboard.type('zzzz nothing');
  await expect(palette.getByText('No matches')).toBeVisible();
  expect(await height()).toBe(opened);
  await keepScreenshot(page, testInfo, 'palette-no-matches');
  await page.keyboard.press('Control+k');
  await expect(palette).toHaveCount(0);

  // Feedback: 4,000 characters go out; a 4,001st is not taken.
  await page.evaluate(() => {
    const adapter = window.norvuPreview?.adapter;
    if (!adapter) throw new Error('no preview adapter');
    const sent: unknown[] = [];
    (window as unknown as { sentFeedback: unknown[] }).sentFeedback = sent;
    const http = adapter.http.bind(adapter);
    adapter.http = (request) => {
      if (request.url.endsWith('/api/v1/feedback')) sent.push(JSON.parse(request.body ?? 'null'));
      return http(request);
    };
  });
  const feedbackEntry = nav.getByRole('button', { name: 'Share feedback' });
  await feedbackEntry.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Share feedback' });
  await expect(dialog.getByText("What's working, what isn't, what you wish norvu did.")).toBeVisible();
  const box = dialog.getByRole('textbox', { name: 'Feedback' });
  await expect(box).toBeFocused();
  await box.fill('x'.repeat(4000));
  await page.keyboard.type('y');
  expect(await box.inputValue()).toBe('x'.repeat(4000));
  await keepScreenshot(page, testInfo, 'feedback');
  await page.keyboard.press('Control+Enter');
  await expect(dialog.getByText('Thanks. It went straight to the team building norvu.')).toBeVisible();
  const sent = await page.evaluate(() => (window as unknown as { sentFeedback: unknown[] }).sentFeedback);
  expect(sent).toEqual([{ message: 'x'.repeat(4000), appVersion: '0.1.0-preview', os: 'Linux', source: 'linux' }]);
  await keepScreenshot(page, testInfo, 'feedback-sent');
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await expect(feedbackEntry).toBeFocused();
});

test('Settings: languages, the server field and the capture refusal', async ({ page }, testInfo) => {
  await page.goto('/?page=settings');
  await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
  const extra = page.getByRole('combobox', { name: 'Extra language' });
  const another = page.getByRole('combobox', { name: 'Another language' });
  await extra.selectOption('de');
  await expect(another.locator('option[value="de"]')).toBeDisabled();
  await page.getByRole('combobox', { name: 'Transcription language' }).selectOption('multi');
  await expect(extra).toBeDisabled();
  await expect(another).toBeDisabled();

  const capture = page.getByRole('switch', { name: 'Hide from screen sharing' });
  await expect(capture).toBeDisabled();
  await expect(capture).toHaveAttribute('aria-checked', 'false');
  await expect(page.getByRole('alert').filter({ hasText: 'Screen protection is unavailable' })).toBeVisible();
  await expect(page.getByText('norvu 0.1.0-preview. Calls are saved in ~/.local/share/Norvu/calls')).toBeVisible();

  const server = page.getByRole('textbox', { name: 'Server' });
  const serverPref = () =>
    page.evaluate(() => (window.norvu?.prefs as { prefs: { serverURL?: string } }).prefs.serverURL ?? null);
  await server.fill('  http://127.0.0.1:9  ');
  await page.keyboard.press('Tab');
  expect(await serverPref()).toBe('http://127.0.0.1:9');
  await server.fill('http://127.0.0.1:10');
  await page.keyboard.press('Enter');
  expect(await serverPref()).toBe('http://127.0.0.1:10');
  await server.fill('');
  await page.keyboard.press('Tab');
  expect(await serverPref()).toBeNull();
  await keepScreenshot(page, testInfo, 'settings');
});
