import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

const CANNED_SAY = 'We can start with a two-week pilot on your own data so you see results before committing.';
const SHORTER_SAY = 'The pilot runs two weeks with your own data.';
const HOSTILE = [
  '<img src=x onerror="document.title=\'owned\'">',
  '<a href="https://example.invalid/">a link</a>',
  '[x](javascript:document.title="owned")',
].join(' ');

type Controller = {
  suggestion: unknown;
  liveNotes: string;
  shown: { prompt?: string; say: string }[];
  notify(): void;
};

/** The preview's live-call controller, for what the panel cannot be made to show by itself. */
function withController<T>(page: Page, run: string): Promise<T> {
  return page.evaluate((script) => {
    const controller = window.norvuPreview?.['liveCall'] as Controller | undefined;
    if (!controller) throw new Error('no live call in this page');
    return new Function('controller', script)(controller) as T;
  }, run);
}

test('the side panel through a recorded call, as the user sees it', async ({ page }, testInfo) => {
  test.setTimeout(120_000);
  await page.goto('/?view=panel');
  const panel = page.getByTestId('panel');

  await expect(panel.getByRole('heading', { name: 'norvu' })).toBeVisible();
  await expect(panel.getByText('Not recording')).toBeVisible();
  await expect(
    panel.getByText(
      "norvu starts by itself when a call app uses your mic, or press record (Ctrl+Shift+L). Your mic is you; your PC's audio is everyone else.",
    ),
  ).toBeVisible();
  await keepScreenshot(page, testInfo, 'panel-not-recording');

  await panel.getByRole('button', { name: 'Start recording (Ctrl+Shift+L)' }).click();
  await expect(panel.getByRole('button', { name: 'Stop and write the notes (Ctrl+Shift+L)' })).toBeVisible();

  const them = panel.locator('.transcript-line--them');
  await expect(them.first()).toContainText('Them Thanks for making time today, it is good to finally connect.', {
    timeout: 15_000,
  });
  await expect(panel.locator('.say-label')).toHaveText('THINKING', { timeout: 10_000 });
  await expect(panel.locator('.say-label')).toHaveText('SAY', { timeout: 15_000 });
  await expect(panel.locator('.say-text')).toHaveText(CANNED_SAY);
  await expect(panel.getByRole('list', { name: 'Sources' }).getByRole('listitem')).toHaveText([
    'product.md',
    'objections.md',
  ]);
  await keepScreenshot(page, testInfo, 'panel-suggestion');

  await panel.getByRole('button', { name: 'Shorter', exact: true }).click();
  await expect
    .poll(() => withController<{ prompt?: string; say: string }[]>(page, 'return controller.shown'), {
      timeout: 15_000,
    })
    .toContainEqual(expect.objectContaining({ prompt: 'Shorter', say: SHORTER_SAY }));

  // The microphone hears the end of THEM's third line again; it never becomes a line of the user's.
  await expect(them.nth(1)).toContainText('Neither of them fit how our team actually works.', { timeout: 20_000 });
  await expect(panel.locator('.transcript-line--you').first()).toContainText(
    'You Happy to be here, I read through your notes before the call.',
  );
  // THEM's next words within a few seconds continue the same turn.
  await expect(them.nth(1)).toContainText('How does the pilot work?', { timeout: 20_000 });
  await expect(panel.locator('.transcript-line--you')).toHaveCount(1);
  await expect(panel.locator('.transcript-line--you', { hasText: /neither of them fit/i })).toHaveCount(0);

  await page.evaluate(() =>
    (window.norvu?.['prefs'] as { set(key: string, value: boolean): void }).set('liveAssistant', false),
  );
  await expect(panel.getByText('Listening. Live assistant is off.')).toBeVisible();
  await expect(panel.locator('.say-card')).toHaveCount(0);
  await expect(panel.getByRole('tab', { name: 'Live notes' })).toHaveCount(0);
  await keepScreenshot(page, testInfo, 'panel-assistant-off');
  await panel.getByRole('button', { name: 'Turn on' }).click();
  await expect(panel.getByRole('button', { name: 'What do I say?' })).toBeVisible();

  await panel.getByRole('button', { name: 'Stop and write the notes (Ctrl+Shift+L)' }).click();
  await expect(panel.getByText('Call saved')).toBeVisible({ timeout: 15_000 });
  await expect(panel.getByRole('button', { name: 'Open the notes' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'panel-call-saved');
});

test('model text is shown as written: no markup, no link, the page never leaves', async ({ page }, testInfo) => {
  // Room for the whole 380 × 820 frame.
  await page.setViewportSize({ width: 1000, height: 900 });
  await page.goto('/?view=panel');
  const panel = page.getByTestId('panel');
  await expect(panel.getByText('Not recording')).toBeVisible();
  // The sample call shows a listening panel without a capture whose lines would replace the answer.
  await withController(page, "controller.loadSample('suggestion')");
  await expect(panel.locator('.say-label')).toHaveText('SAY');
  // Model and transcript text is shown as written: no element of its markup, no link to follow.
  const address = page.url();
  await withController(
    page,
    `controller.suggestion = { kind: 'showing', done: true, question: 'Markup?',
        suggestion: { say: ${JSON.stringify(HOSTILE)}, more: '', notes: [${JSON.stringify(HOSTILE)}], sources: [], code: '' } };
       controller.liveNotes = ${JSON.stringify(`- ${HOSTILE}`)};
       controller.notify();`,
  );
  await expect(panel.locator('.say-text')).toHaveText(HOSTILE);
  await panel.locator('.say-text').click();
  await panel.locator('.say-note').click();
  await expect(panel.locator('img')).toHaveCount(0);
  await expect(panel.locator('a')).toHaveCount(0);
  await panel.getByRole('tab', { name: 'Live notes' }).click();
  await expect(panel.locator('.live-notes')).toContainText(HOSTILE);
  await panel.locator('.live-notes li').click();
  await expect(panel.locator('img, a')).toHaveCount(0);
  expect(page.url()).toBe(address);
  expect(await page.title()).not.toBe('owned');

  await keepScreenshot(page, testInfo, 'panel-markup-as-text');

  // A 30-word answer is read whole, without scrolling the panel.
  const say = Array.from({ length: 30 }, (_, index) => `word${index + 1}`).join(' ');
  await withController(
    page,
    `controller.suggestion = { kind: 'showing', done: true, question: 'Long?',
      suggestion: { say: ${JSON.stringify(say)}, more: '', notes: [], sources: [], code: '' } };
     controller.notify();`,
  );
  await expect(panel.locator('.say-text')).toHaveText(say);
  const [text, main] = await Promise.all([
    panel.locator('.say-text').boundingBox(),
    panel.locator('.panel-main').boundingBox(),
  ]);
  expect(text && main && text.y >= main.y && text.y + text.height <= main.y + main.height).toBe(true);
  expect(
    await panel.locator('.say-text').evaluate((element) => parseFloat(getComputedStyle(element).fontSize)),
  ).toBeGreaterThanOrEqual(16);
});

test('a faded panel with text not kept solid is never drawn under 0.2', async ({ page }, testInfo) => {
  await page.addInitScript(() => {
    localStorage.setItem('keepTextSolid', 'false');
    localStorage.setItem('norvu.prefs', JSON.stringify({ panelOpacity: 0.1 }));
  });
  await page.goto('/?view=panel');
  const panel = page.getByTestId('panel');
  await expect(panel.getByText('Not recording')).toBeVisible();
  expect(await panel.evaluate((element) => getComputedStyle(element).opacity)).toBe('0.2');
  await keepScreenshot(page, testInfo, 'panel-faded');
});
