import { expect, test } from '@playwright/test';
import { keepScreenshot } from './screenshots';

interface SavedCall {
  title: string;
  summary?: { overview: string; followUpEmail?: string; coaching?: { missedQuestions: string[] } };
}
interface SavedCard {
  question: string;
  status?: string;
  fromCallID?: string;
  source?: string;
}

test("the preview writes a saved call's notes and drafts a card from it into its pack", async ({ page }, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/');
  const id = await page.evaluate(async () => {
    type Library = { calls: { id: string; title: string }[]; summarize(id: string): Promise<void> };
    const library = () => window.norvu?.['library'] as Library | undefined;
    for (let i = 0; i < 100 && !library()?.calls.length; i++) await new Promise((r) => setTimeout(r, 100));
    return library()?.calls.find((call) => call.title === 'Acme discovery call')?.id;
  });
  expect(id).toBeTruthy();

  const files = await page.evaluate(async (callId) => {
    const library = window.norvu?.['library'] as { summarize(id: string): Promise<void> };
    await library.summarize(callId ?? '');
    const adapter = window.norvuPreview?.adapter;
    return {
      call: await adapter?.readText(`calls/${callId}/call.json`),
      cards: await adapter?.readText('knowledge/Sales/cards.json'),
      errors: [...(window.norvu?.['library'] as { errors: Map<string, string> }).errors.values()],
    };
  }, id);

  expect(files.errors).toEqual([]);
  const call = JSON.parse(files.call ?? '{}') as SavedCall;
  // The canned notes of the preview model, under the title the calendar event gave the call.
  expect(call.title).toBe('Acme discovery call');
  expect(call.summary?.overview).toContain('replacing their manual reporting');
  expect(call.summary?.followUpEmail).toContain('Hi Dana');
  expect(call.summary?.coaching?.missedQuestions).toEqual(['How much does it cost for a team of twelve?']);
  const cards = JSON.parse(files.cards ?? '[]') as SavedCard[];
  expect(cards.map((card) => card.question)).toContain('How does the pilot work?');
  expect(cards.filter((card) => card.fromCallID === id && card.question === 'How long does the pilot take?')).toEqual([
    expect.objectContaining({ status: 'suggested', source: 'product.md' }),
  ]);
  await keepScreenshot(page, testInfo, 'notes-written');
});
