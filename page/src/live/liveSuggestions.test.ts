import { describe, expect, it, vi } from 'vitest';
import { type Deferred, fakeClock, recordingHarness, SAY_REPLY, T0, until, type Harness } from './testing/liveHarness';
import { suggestionTexts } from './triggers';

const QUESTION = 'How does the pilot work for our team?';

fakeClock();

const requests = (h: Harness) => [h.model.count('selection'), h.model.count('answer')];
const shownSay = (h: Harness) =>
  h.controller.suggestion.kind === 'showing' ? h.controller.suggestion.suggestion.say : undefined;
const isDone = (h: Harness) => h.controller.suggestion.kind === 'showing' && h.controller.suggestion.done;

async function answered(h: Harness): Promise<void> {
  await vi.advanceTimersByTimeAsync(1000);
  await until(
    () =>
      h.controller.suggestion.kind !== 'thinking' &&
      !(h.controller.suggestion.kind === 'showing' && !h.controller.suggestion.done),
  );
}

function held(): Deferred & { hold: Promise<void> } {
  let resolve!: () => void;
  const hold = new Promise<void>((r) => (resolve = r));
  return { promise: hold, hold, resolve, reject: () => undefined };
}

describe('triggers from the other side', () => {
  it('answers a question heard as final text with one selection and one answer request', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', QUESTION);
    await vi.advanceTimersByTimeAsync(249);
    expect(requests(h)).toEqual([0, 0]);
    await answered(h);
    expect(requests(h)).toEqual([1, 1]);
    expect(shownSay(h)).toBe('We can start with a two-week pilot.');
    expect(h.controller.shown).toEqual([
      {
        at: new Date(T0 + 250),
        prompt: QUESTION,
        say: 'We can start with a two-week pilot.',
        notes: ['Onboarding included.'],
        sources: ['product.md'],
      },
    ]);
  });

  it.each([
    ['YOU speech', (h: Harness) => h.capture.say('you', 'final', QUESTION), [0, 0], []],
    [
      'a question replaced within 250 ms',
      (h: Harness) => {
        h.capture.say('them', 'final', 'What does the pilot cost?');
        vi.advanceTimersByTime(100);
        h.capture.say('them', 'final', 'And who would need to be involved?');
      },
      [1, 1],
      ['And who would need to be involved?'],
    ],
    [
      'a question the other side keeps talking after',
      (h: Harness) => {
        h.capture.say('them', 'final', 'What does the pilot cost?');
        vi.advanceTimersByTime(200);
        h.capture.say('them', 'volatile', 'I mean roughly');
      },
      [0, 0],
      [],
    ],
  ] as const)('%s', async (_what, speak, expected, prompts) => {
    const h = await recordingHarness();
    speak(h);
    await answered(h);
    expect(requests(h)).toEqual(expected);
    expect(h.controller.shown.map((s) => s.prompt)).toEqual(prompts);
  });

  it('answers the same question again only after 90 s, and at once on request', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'How much does the pilot cost?');
    await answered(h);
    await vi.advanceTimersByTimeAsync(10_000);
    h.capture.say('you', 'final', 'Good question.');
    h.capture.say('them', 'final', 'What is the price of the pilot?');
    await answered(h);
    expect(requests(h)).toEqual([1, 1]);

    await h.controller.suggestNow();
    expect(requests(h)).toEqual([2, 2]);
    expect(h.controller.shown.map((s) => s.prompt)).toEqual([
      'How much does the pilot cost?',
      'What is the price of the pilot?',
    ]);

    await vi.advanceTimersByTimeAsync(91_000);
    h.capture.say('them', 'final', 'So how much does the pilot cost?');
    await answered(h);
    expect(requests(h)).toEqual([3, 3]);
  });

  it.each([
    [true, [1, 1]],
    [false, [0, 0]],
  ])('answers a remark after 900 ms only with respondToEverything %s', async (on, expected) => {
    const h = await recordingHarness();
    h.prefs.set('respondToEverything', on);
    h.capture.say('them', 'final', 'We tried two other vendors and neither integrated with our warehouse.');
    await vi.advanceTimersByTimeAsync(899);
    expect(requests(h)).toEqual([0, 0]);
    await answered(h);
    expect(requests(h)).toEqual(expected);
  });
});

describe('early answers', () => {
  const forming = 'How does the pilot work for our team';

  it('shows the early answer at once when the question ends as it began: no further request', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'volatile', forming);
    await until(() => isDone(h) || h.model.count('answer') === 1);
    await vi.advanceTimersByTimeAsync(10);
    expect(requests(h)).toEqual([1, 1]);
    expect(h.controller.suggestion.kind).toBe('none');
    vi.advanceTimersByTime(2_000);
    h.capture.say('them', 'final', `${forming}?`);
    await answered(h);
    expect(requests(h)).toEqual([1, 1]);
    expect(shownSay(h)).toBe('We can start with a two-week pilot.');
    expect(h.controller.shown.map((s) => s.at)).toEqual([new Date(T0)]);
  });

  it('asks anew when the final words differ, and drops the early answer', async () => {
    const h = await recordingHarness();
    const early = held();
    h.model.answers.push({ pieces: ['SAY: early words'], hold: early.hold });
    h.capture.say('them', 'volatile', forming);
    await until(() => h.model.count('answer') === 1);
    h.capture.say('them', 'final', 'How does the pilot work for a team in Berlin?');
    await answered(h);
    early.resolve();
    await vi.advanceTimersByTimeAsync(10);
    expect(requests(h)).toEqual([2, 2]);
    expect(shownSay(h)).toBe('We can start with a two-week pilot.');
    expect(h.controller.shown).toHaveLength(1);
  });
});

describe('manual requests, refinements and history', () => {
  it('refines only a complete answer with SAY text, and browses the answers of the call', async () => {
    const h = await recordingHarness();
    const streaming = held();
    h.model.answers.push({ pieces: ['SAY: First answer.', ' More of it.'], hold: streaming.hold });
    const first = h.controller.ask('Pricing', 'Explain pricing');
    await until(() => h.model.count('answer') === 1);
    await h.controller.refine('Shorter');
    expect(h.model.count('answer')).toBe(1);
    streaming.resolve();
    await first;
    expect(shownSay(h)).toBe('First answer. More of it.');

    await h.controller.refine('Shorter');
    const rewrite = h.model.requests.filter((r) => r.stage === 'answer')[1]?.user ?? '';
    expect(rewrite).toContain('Rewrite the reply you just suggested: \\"First answer. More of it.\\"');
    expect(h.controller.shown.map((s) => s.prompt)).toEqual(['Pricing', 'Shorter']);

    h.controller.browseHistory(-1);
    expect([shownSay(h), h.controller.historyIndex]).toEqual(['First answer. More of it.', 0]);
    h.controller.browseHistory(-1);
    expect(h.controller.historyIndex).toBe(0);
    h.controller.browseHistory(+1);
    expect([shownSay(h), h.controller.historyIndex]).toEqual(['We can start with a two-week pilot.', undefined]);

    h.model.answers.push({ pieces: [] });
    await h.controller.suggestNow();
    expect(h.controller.suggestion).toEqual({ kind: 'failed', message: suggestionTexts.empty });
    await h.controller.refine('Shorter');
    expect(h.model.count('answer')).toBe(3);
  });

  it('browsing while an answer streams aborts it', async () => {
    const h = await recordingHarness();
    await h.controller.ask('One', 'first');
    const streaming = held();
    h.model.answers.push({ pieces: ['SAY: late'], hold: streaming.hold });
    const second = h.controller.ask('Two', 'second');
    await until(() => h.model.count('answer') === 2);
    h.controller.browseHistory(-1);
    streaming.resolve();
    await second;
    expect(shownSay(h)).toBe('We can start with a two-week pilot.');
    expect(h.controller.shown).toHaveLength(1);
  });

  it('turning the live assistant off mid-request clears the suggestion and drops the answer', async () => {
    const h = await recordingHarness();
    const streaming = held();
    h.model.answers.push({ pieces: [SAY_REPLY], hold: streaming.hold });
    h.capture.say('them', 'final', QUESTION);
    await vi.advanceTimersByTimeAsync(300);
    await until(() => h.model.count('answer') === 1);
    h.prefs.set('liveAssistant', false);
    expect(h.controller.suggestion).toEqual({ kind: 'none' });
    streaming.resolve();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.controller.suggestion).toEqual({ kind: 'none' });
    expect(h.controller.shown).toEqual([]);
    h.capture.say('them', 'final', 'And what about security reviews?');
    await answered(h);
    expect(h.model.count('answer')).toBe(1);
  });

  it.each([
    ['signed out', (h: Harness) => (h.model.signedIn = false), suggestionTexts.signedOut],
    [
      'a model error',
      (h: Harness) =>
        h.model.answers.push({ error: new Error('Too many requests for a moment. Try again in a few seconds.') }),
      'Too many requests for a moment. Try again in a few seconds.',
    ],
    ['an empty reply', (h: Harness) => h.model.answers.push({ pieces: ['MORE: nothing said'] }), suggestionTexts.empty],
  ])('%s shows its text and frees the question for another try', async (_what, arrange, text) => {
    const h = await recordingHarness();
    arrange(h);
    h.capture.say('them', 'final', QUESTION);
    await answered(h);
    expect(h.controller.suggestion).toEqual({ kind: 'failed', message: text });
    expect(h.controller.shown).toEqual([]);
    h.model.signedIn = true;
    h.capture.say('them', 'final', QUESTION);
    await answered(h);
    expect(shownSay(h)).toBe('We can start with a two-week pilot.');
  });
});
