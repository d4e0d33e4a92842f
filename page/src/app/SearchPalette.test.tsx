import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import fc from 'fast-check';
import { afterEach, expect, it } from 'vitest';
import { QuickFind } from '../library/search';
import { readingEveryCall } from '../library/search/testing/quickFindByReading';
import { testCall } from '../library/record/testing/calls';
import { AppProvider } from './appReact';
import { quickFindFinders } from './quickFindFinders';
import { SearchPalette } from './SearchPalette';
import { fakeContext } from './testing/fakeContext';

afterEach(cleanup);

it('says, while the calls are first read, that quick find searched only the calls read so far', () => {
  const context = fakeContext();
  let reading: { listed: number; total: number } | undefined = { listed: 3120, total: 10000 };
  Object.defineProperty(context.library, 'readSoFar', { get: () => reading });
  render(
    <AppProvider context={context}>
      <SearchPalette onClose={() => {}} />
    </AppProvider>,
  );
  fireEvent.change(screen.getByRole('combobox'), { target: { value: 'dana' } });
  expect(screen.getByRole('status').textContent).toBe(
    'Searched 3,120 of 10,000 calls. The others are still being read.',
  );
  reading = undefined;
  act(() => context.library.clearError());
  expect(screen.queryByRole('status')).toBeNull();
});

it('keeps the chosen entry chosen as matches found later come in above it', () => {
  const context = fakeContext();
  let found = ['Setup call'];
  let tell: (found: boolean) => void = () => {};
  context.search.meetings = () =>
    found.map((title) => ({ title, meeting: { kind: 'event', event: { id: title } } }) as never);
  context.search.subscribe = (listener) => {
    tell = listener;
    return () => {};
  };
  render(
    <AppProvider context={context}>
      <SearchPalette onClose={() => {}} />
    </AppProvider>,
  );
  const box = screen.getByRole('combobox');
  fireEvent.change(box, { target: { value: 'set' } });
  fireEvent.keyDown(box, { key: 'ArrowDown' });
  const chosen = () => screen.getAllByRole('option').find((option) => option.getAttribute('aria-selected') === 'true');
  expect(chosen()?.textContent).toBe('Go to settings');
  found = ['Setup call', 'Settlement review', 'Asset sync'];
  act(() => tell(true));
  expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
    'Setup call',
    'Settlement review',
    'Asset sync',
    'Go to settings',
  ]);
  expect(chosen()?.textContent).toBe('Go to settings');
  // A new query starts from its first entry.
  fireEvent.change(box, { target: { value: 'sett' } });
  expect(chosen()?.textContent).toBe('Setup call');
});

const WORDS = ['pilot', 'budget', 'renewal', 'zanzibar', 'kickoff', 'pricing'];

it('says "No matches" only once every call is searched and none matched, and else how many it searched', async () => {
  const callTitle = (i: number): string => `Call ${i}`;
  const library = fc.array(fc.subarray(WORDS, { maxLength: 2 }), { maxLength: 70, size: 'max' }).map((wordsOfCalls) =>
    // Newest first, as the library lists them; the words in the title or in the notes.
    wordsOfCalls.map((words, i) =>
      testCall(`c${i}`, {
        title: `${callTitle(i)}${i % 2 === 0 ? ` ${words.join(' ')}` : ''}`,
        notes: i % 2 === 1 ? words.join(' ') : '',
        startedAt: new Date(Date.UTC(2025, 0, 1) - i * 60_000),
      }),
    ),
  );
  // A word, a piece of one or two words: rare, common or in no call.
  const query = fc.oneof(
    fc.constantFrom(...WORDS),
    fc.constantFrom(...WORDS).chain((word) => fc.nat(word.length - 2).map((at) => word.slice(at, at + 3))),
    fc.subarray(WORDS, { minLength: 2, maxLength: 2 }).map((words) => words.join(' ')),
  );
  await fc.assert(
    fc.asyncProperty(
      library,
      query,
      // Every call listed, or the newest share of them while the calls are first read.
      fc.oneof(fc.constant(1), fc.double({ min: 0, max: 1, noNaN: true })),
      fc.integer({ min: 0, max: 3 }),
      fc.boolean(),
      async (calls, text, listedShare, keyReadsMs, learnt) => {
        // While the calls are first read, the list holds the newest of them.
        const listed = calls.slice(0, Math.round(listedShare * calls.length));
        const context = fakeContext(listed);
        if (listed.length < calls.length) {
          const reading = { listed: listed.length, total: calls.length };
          Object.defineProperty(context.library, 'readSoFar', { get: () => reading });
        }
        // A clock that moves a millisecond at each look: the key reads about 16 calls a millisecond allowed.
        let clock = 0;
        const quickFind = new QuickFind({ keyReadsMs, now: () => (clock += 1) });
        if (learnt) await quickFind.prepare(listed);
        context.search = quickFindFinders(quickFind, {
          calls: () => context.library.calls,
          events: () => [],
          folders: () => [],
        });
        render(
          <AppProvider context={context}>
            <SearchPalette onClose={() => {}} />
          </AppProvider>,
        );
        try {
          fireEvent.change(screen.getByRole('combobox'), { target: { value: text } });
          const status = screen.queryByRole('status')?.textContent ?? undefined;
          const shownCalls = screen
            .queryAllByRole('option')
            .map((option) => option.textContent ?? '')
            .filter((title) => title.startsWith('Call '));
          const saysNoMatches = screen.queryByText('No matches') !== null;
          const matching = (some: typeof calls) =>
            readingEveryCall(text, some, []).meetings.map((match) => (match.kind === 'call' ? match.call.title : ''));
          if (status === undefined) {
            // Every call searched: the answer is a plain reading's.
            expect(shownCalls).toEqual(matching(calls));
            if (saysNoMatches) expect(matching(calls)).toEqual([]);
            return;
          }
          expect(saysNoMatches).toBe(false);
          const [, searched, total] =
            /^Searched ([\d,]+) of ([\d,]+) calls\. The others are still being (read|searched)\.$/
              .exec(status)
              ?.map((part) => Number(part.replaceAll(',', ''))) ?? [undefined, NaN, NaN];
          expect(total).toBe(calls.length);
          expect(searched).toBeLessThan(total as number);
          // What it says it searched, the newest calls, it did search: their matches are shown.
          expect(shownCalls).toEqual(matching(calls.slice(0, searched)));
        } finally {
          cleanup();
        }
      },
    ),
    // A failure prints its seed; NORVU_TEST_SEED replays it.
    { numRuns: 150, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
  );
});
