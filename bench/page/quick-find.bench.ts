// Quick find in the search palette over libraries that look like a real user's (lib/realisticCalls.mjs:
// 10,000 calls meeting 20,000 people, and 100,000 short calls): a keystroke's answer (meetings, people and
// companies) from the kept index, against reading every call and person as quick find did before it kept
// one, in the same run. Each keystroke of "d" … "dana pil" is timed once the first has been answered (so
// both sides have learnt the list), and the medians over the keystrokes are compared.
import { parseCallFile } from '../../page/src/library/calls/readCallFile';
import { type CalendarEvent, callHead, type CallHead } from '../../page/src/library/record';
import { QuickFind } from '../../page/src/library/search';
import { readingEveryCall } from '../../page/src/library/search/testing/quickFindByReading';
// @ts-expect-error: a plain module of the desktop benchmarks, without types
import { realisticLibrary } from '../desktop/lib/realisticCalls.mjs';
import { median, timeSync } from './measure';

/** The calendar's events, the same list every keystroke as in the page (what both sides learn is kept per list). */
const NO_EVENTS: CalendarEvent[] = [];
const KEYSTROKES = ['d', 'da', 'dan', 'dana', 'dana p', 'dana pi', 'dana pil'];
const LIBRARIES: [number, boolean][] = [
  [10_000, false],
  [100_000, true],
];

interface Generated {
  call(i: number, short: boolean): object;
}

for (const [count, short] of LIBRARIES) {
  const library = (realisticLibrary as () => Generated)();
  const heads: CallHead[] = [];
  for (let i = 0; i < count; i += 1) {
    const record = library.call(i, short) as { lines: unknown[] };
    record.lines = [];
    heads.push(callHead(parseCallFile(JSON.stringify(record))));
  }
  const find = new QuickFind();
  const learning = performance.now();
  await find.prepare(heads);
  const prepared = performance.now() - learning;
  // Each keystroke's time is its median over four rounds, after a first round that lets both learn the list.
  const indexedRounds: number[][] = KEYSTROKES.map(() => []);
  const readingRounds: number[][] = KEYSTROKES.map(() => []);
  let answers = 0;
  for (let round = 0; round < 5; round += 1) {
    KEYSTROKES.forEach((query, k) => {
      const a = timeSync(() => {
        answers += find.matchMeetings(query, heads, NO_EVENTS).length;
        answers += find.matchPeopleAndCompanies(query, heads, NO_EVENTS).people.length;
      });
      const b =
        round < 2
          ? timeSync(() => {
              const found = readingEveryCall(query, heads, NO_EVENTS);
              answers += found.meetings.length + found.peopleAndCompanies.people.length;
            })
          : 0;
      if (round > 0) {
        indexedRounds[k]?.push(a);
        if (round < 2) readingRounds[k]?.push(b);
      }
    });
  }
  const indexed = indexedRounds.map(median);
  const reading = readingRounds.map(median);
  const label = `${count.toLocaleString('en-US')} ${short ? 'short' : '45-minute'} calls`;
  console.log(`${label}: learnt in ${prepared.toFixed(0)} ms, ${answers} answers`);
  console.log(`  each: ${indexed.map((t) => t.toFixed(1)).join(' ')}`);
  console.log(
    `  keystroke: ${median(indexed).toFixed(2)} ms (slowest ${Math.max(...indexed).toFixed(2)}); reading every call: ${median(reading).toFixed(1)} ms (baseline)`,
  );
  console.log(`  ratio keystroke/reading every call: ${(median(indexed) / median(reading)).toFixed(3)}`);
}
