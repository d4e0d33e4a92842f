import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

interface LiveView {
  status: string;
  lines: { speaker: string; text: string }[];
  shown: { prompt?: string; say: string }[];
  savedId?: string;
}

/** What the preview's live-call controller holds, as plain data. */
function liveView(page: Page): Promise<LiveView | null> {
  return page.evaluate(() => {
    type Controller = {
      status: { kind: string };
      transcript: { lines: { speaker: string; finalText: string; volatileText: string }[] };
      shown: { prompt?: string; say: string }[];
      lastSavedCall?: { id: string };
    };
    const controller = window.norvuPreview?.['liveCall'] as Controller | undefined;
    if (!controller) return null;
    return {
      status: controller.status.kind,
      lines: controller.transcript.lines.map((line) => ({
        speaker: line.speaker,
        text: [line.finalText, line.volatileText].filter(Boolean).join(' '),
      })),
      shown: controller.shown.map(({ prompt, say }) => ({ prompt, say })),
      savedId: controller.lastSavedCall?.id,
    };
  });
}

const CANNED_SAY = 'We can start with a two-week pilot on your own data so you see results before committing.';
const ECHO = 'neither of them fit how our team actually works';

test('a call recorded by keyboard in the preview: suggestions, no echo, and the saved call', async ({
  page,
}, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/');
  await expect.poll(() => liveView(page)).toMatchObject({ status: 'idle' });

  await page.keyboard.press('Control+Shift+L');
  await expect.poll(async () => (await liveView(page))?.status).toBe('listening');

  // The first THEM line is a remark the assistant answers; the canned reply is the pilot answer.
  await expect
    .poll(async () => (await liveView(page))?.shown[0], { timeout: 15_000 })
    .toEqual({ prompt: 'Thanks for making time today, it is good to finally connect.', say: CANNED_SAY });

  // The microphone hears the end of THEM's third line again; by the question that follows it, the
  // echo has had its chance to become a YOU line, and never does.
  await expect
    .poll(async () => (await liveView(page))?.shown.map((shown) => shown.prompt), { timeout: 25_000 })
    .toContain('How does the pilot work?');
  const view = await liveView(page);
  expect(view?.lines.filter((line) => line.speaker === 'you').map((line) => line.text)).toEqual([
    'Happy to be here, I read through your notes before the call.',
  ]);
  expect(view?.lines.some((line) => line.speaker === 'you' && line.text.toLowerCase().includes(ECHO))).toBe(false);
  await keepScreenshot(page, testInfo, 'live-call-recording');

  await page.keyboard.press('Control+Shift+L');
  await expect.poll(async () => (await liveView(page))?.savedId).toBeTruthy();
  const saved = await page.evaluate(async () => {
    const controller = window.norvuPreview?.['liveCall'] as { lastSavedCall?: { id: string } } | undefined;
    const id = controller?.lastSavedCall?.id ?? '';
    return window.norvuPreview?.adapter.readText(`calls/${id}/call.json`);
  });
  const call = JSON.parse(saved ?? '{}') as { suggestions: { say: string }[]; lines: { speaker: string }[] };
  expect(call.suggestions.map((suggestion) => suggestion.say)).toContain(CANNED_SAY);
  expect(call.lines.length).toBeGreaterThanOrEqual(3);
  await keepScreenshot(page, testInfo, 'live-call-saved');
});
