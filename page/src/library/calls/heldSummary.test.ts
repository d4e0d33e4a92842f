// A head whose summary the program sent apart holds it aside until it is first read. The promise: wherever it
// is read (digested for the chat, written to the head cache, copied, stored over, read whole by a
// view) it reads as the head read with its summary at once, and a summary stored before takes its place.
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  callDigest,
  callHead,
  type CallHead,
  type JsonObject,
  type JsonValue,
  openItemsOf,
  summaryApartOf,
} from '../record';
import { headCacheText } from './callHeadCache';
import { readCallHead } from './readCallFile';
import { serializeCall } from './serializeCall';

const unit = fc.constantFrom('a', 'b', 'Zo', 'ë', '☕', '𝄞', '"', '\\', '/', '\n', '\t', '\u0001', ' ', 'pilot');
const text = fc.string({ unit, maxLength: 12 });
const odd = fc.oneof(text, fc.integer(), fc.constant(null), fc.boolean());
const texts = fc.array(fc.oneof({ weight: 4, arbitrary: text }, { weight: 1, arbitrary: odd }), { maxLength: 4 });
const actionItem = fc.oneof(
  {
    weight: 4,
    arbitrary: fc.record({ id: text, text, done: fc.boolean(), owner: text, due: text }, { requiredKeys: ['text'] }),
  },
  { weight: 1, arbitrary: fc.record({ text: odd, done: odd, extra: odd }, { requiredKeys: [] }) },
  { weight: 1, arbitrary: odd },
);
const summaryValue = fc.record(
  {
    overview: fc.oneof(text, odd),
    keyPoints: texts,
    decisions: texts,
    actionItems: fc.oneof(
      { weight: 5, arbitrary: fc.array(actionItem, { maxLength: 4 }) },
      { weight: 1, arbitrary: odd },
    ),
    followUps: texts,
    followUpEmail: fc.oneof(text, odd),
    coaching: fc.oneof(
      fc.record(
        {
          wentWell: texts,
          improve: fc.array(
            fc.record({ moment: text, suggestion: text, betterLine: text }, { requiredKeys: ['moment'] }),
          ),
          missedQuestions: texts,
          nextTime: texts,
        },
        { requiredKeys: [] },
      ),
      odd,
    ),
    generatedAt: fc.oneof(fc.constant('2025-03-05T10:00:00Z'), fc.constant('2025-03-05T10:00:00.250+01:00'), odd),
    zeta: fc.oneof(odd, fc.array(text, { maxLength: 2 })),
  },
  { requiredKeys: [] },
);

type Op =
  | { kind: 'digest' | 'cache' | 'open items' | 'copy' | 'view' | 'spread' | 'serialize' }
  | { kind: 'store'; summary: JsonValue };
const op: fc.Arbitrary<Op> = fc.oneof(
  fc.constantFrom<Op>(
    { kind: 'digest' },
    { kind: 'cache' },
    { kind: 'open items' },
    { kind: 'copy' },
    { kind: 'view' },
    { kind: 'spread' },
    { kind: 'serialize' },
  ),
  summaryValue.map((summary): Op => ({ kind: 'store', summary })),
);

const stamp = { size: 1, modifiedMs: 2 };

/** What `op` shows of a head, and the head it leaves in its place (a copy goes on as the head). */
async function apply(head: CallHead, step: Op): Promise<{ shows: unknown; head: CallHead }> {
  switch (step.kind) {
    case 'digest':
      return { shows: callDigest(head), head };
    case 'cache':
      return { shows: await headCacheText([{ stamp, head }]), head };
    case 'open items':
      return { shows: openItemsOf(head), head };
    case 'copy': {
      const copy = callHead(head);
      return { shows: Object.keys(copy), head: copy };
    }
    case 'view':
      return { shows: head.summary, head };
    case 'spread':
      return { shows: { ...head }, head };
    case 'serialize':
      return { shows: serializeCall({ ...head, lines: [], suggestions: [] }), head };
    case 'store': {
      // A read takes the value it is given (its time is made a date in place): each side reads its own copy.
      const stored = readCallHead({ ...base, summary: structuredClone(step.summary) }).summary;
      head.summary = stored;
      return { shows: head.summary === stored && summaryApartOf(head) === undefined, head };
    }
  }
}

const base: JsonObject = { id: 'c1', title: 'Pilot', startedAt: '2025-03-05T14:07:09Z', brief: 'b', notes: 'n' };

/** The head as the program sends it (its summary's text among others') and as read whole. */
function bothWays(summary: JsonValue, before: string): { held: CallHead; whole: CallHead } {
  const own = JSON.stringify(summary);
  const answer = `${before}${own}{"next":1}`;
  let openItems = 0;
  for (const item of (summary as { actionItems?: JsonValue }).actionItems as JsonValue[])
    if (typeof item === 'object' && item !== null && !Array.isArray(item) && item['done'] !== true) openItems += 1;
  const held = readCallHead(structuredClone(base), {
    text: answer,
    from: before.length,
    to: before.length + own.length,
    openItems,
  });
  return { held, whole: readCallHead({ ...structuredClone(base), summary: structuredClone(summary) }) };
}

describe('a summary the program set apart', () => {
  // A summary without a time of its own is given the time it is read: the clock stands still.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(Date.UTC(2026, 0, 2)));
  });
  afterEach(() => vi.useRealTimers());

  it('reads as the head read whole wherever it is read, in any order, and a stored summary replaces it', async () => {
    // As the program sends it, the summary's action items are a list.
    const sent = summaryValue.map((summary) => ({
      ...summary,
      actionItems: Array.isArray(summary.actionItems) ? summary.actionItems : [],
    }));
    await fc.assert(
      fc.asyncProperty(sent, fc.array(op, { maxLength: 8 }), text, async (summary, steps, before) => {
        let { held, whole } = bothWays(summary, before);
        for (const step of steps) {
          const got = await apply(held, step);
          const want = await apply(whole, step);
          expect(got.shows).toStrictEqual(want.shows);
          held = got.head;
          whole = want.head;
        }
        expect(Object.keys(held)).toEqual(Object.keys(whole));
        expect(held).toStrictEqual(whole);
        expect(summaryApartOf(held)).toBeUndefined();
      }),
      // A failure prints its seed; NORVU_TEST_SEED replays it.
      { numRuns: 500, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
    );
  });
});
