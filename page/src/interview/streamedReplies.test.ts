// The copilot parses the whole text received so far after every chunk. Whatever the cut, what a
// prefix shows must be the start of what the whole reply shows: a label or marker still arriving
// never appears as text, and nothing shown is taken back.
import { describe, expect, it } from 'vitest';
import { parseCodeGuide } from './codeGuide';
import { parseSpokenAnswer } from './spokenAnswer';
import { parseTalkAnswer } from './talkAnswer';

const TALK = [
  'CONCISE: I would start by reproducing the slow checkout with one real cart.',
  'MORE: Once it is slow locally, I would profile the pricing call.',
  'Story time would come later.',
  'KIND: technical',
  'STORY: Checkout latency | Pricing rewrite',
  'SUMMARY:',
  '- Reproduce with a real cart first',
  '- Some profiling of the pricing call',
  'EXPANDED:',
  'A quick check is timing each stage:',
  '```python',
  'def timed(stage):',
  '    MORE: not a label',
  '    return stage',
  '```',
  'Then compare the two builds.',
].join('\n');

const SPOKEN = [
  'SAY: The heap keeps the next deadline on top.',
  'MORE: Pushing also costs log n. Stale entries are skipped.',
  'POINTS:',
  '- Push on insert',
  '1. Pop until a live entry',
  '   which skips cancelled ones',
  '- ```python',
  '  heapq.heappop(self.heap)',
  '  ```',
  '- Store the deadline first',
].join('\n');

const CODE = [
  '@@LANGUAGE python',
  '@@SAYFIRST',
  "I'll count distinct values with a set, in one pass.",
  '@@CHANGES',
  '- Counts strings too',
  '@@FILE distinct.py',
  '```python',
  '# ======',
  '# Coding',
  '# ======',
  'def count_distinct(values):',
  '    return len(set(values))',
  '```',
  '@@END',
  '@@WALKTHROUGH',
  'A set keeps one copy of each value.',
  '',
  'So its size is the answer.',
].join('\n');

type Fields = Record<string, unknown>;

/** Every text field of the prefix starts the whole reply's; lists grow item by item. */
function expectStart(shown: Fields, whole: Fields, prefix: string): void {
  for (const [key, value] of Object.entries(shown)) {
    const final = whole[key];
    if (typeof value === 'string' && typeof final === 'string') {
      if (!final.startsWith(value)) expect.fail(`${key} ${JSON.stringify(value)} after ${JSON.stringify(prefix)}`);
    } else if (Array.isArray(value) && Array.isArray(final)) {
      expect(value.length, key).toBeLessThanOrEqual(final.length);
      value.forEach((item: string, index) => {
        const last = final[index] as string;
        if (!last.startsWith(item))
          expect.fail(`${key}[${index}] ${JSON.stringify(item)} after ${JSON.stringify(prefix)}`);
      });
    }
  }
}

describe.each([
  ['talk', TALK, (text: string) => parseTalkAnswer(text) as unknown as Fields],
  ['spoken', SPOKEN, (text: string) => parseSpokenAnswer(text) as unknown as Fields],
  ['code', CODE, (text: string) => parseCodeGuide(text) as unknown as Fields],
])('every prefix of a streamed %s reply', (_, reply, parse) => {
  it.each([
    ['LF', reply],
    ['CR LF', reply.replaceAll('\n', '\r\n')],
  ])('%s', (_, text) => {
    const whole = parse(text);
    for (let end = 0; end <= text.length; end++) {
      const prefix = text.slice(0, end);
      const shown = parse(prefix);
      expectStart({ ...shown, kind: undefined, fileName: undefined }, whole, prefix);
    }
  });
});

it('streamed replies read the same with CR LF as with LF', () => {
  expect(parseTalkAnswer(TALK.replaceAll('\n', '\r\n'))).toEqual(parseTalkAnswer(TALK));
  expect(parseSpokenAnswer(SPOKEN.replaceAll('\n', '\r\n'))).toEqual(parseSpokenAnswer(SPOKEN));
  expect(parseCodeGuide(CODE.replaceAll('\n', '\r\n'))).toEqual(parseCodeGuide(CODE));
  expect(parseCodeGuide(CODE)).toMatchObject({ complete: true, fileName: 'distinct.py' });
});
