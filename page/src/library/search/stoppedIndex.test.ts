// A start stopped while the chat's index is made (a crash, a power cut, the program killed) keeps what it
// wrote: the next start's first question answers from every segment the list names, exactly as a plain
// reading of those calls, and what was kept is at least about half of what had been indexed by then.
//
// The stop falls at a random write; the seed is printed, NORVU_STOP_SEED=<seed> replays a run and
// NORVU_STOP_RUNS=<n> runs more.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { FileStatEntry } from '../../foundation/records';
import { callHead, type CallHead, type CallRecord } from '../record';
import { CallSearch } from './callSearch';
import { CallSearchIndex } from './callSearchIndex';
import { INDEX_FILE, segmentCallsFile } from './keptIndex';
import { randomCalls, SEARCH_NOW } from './testing/randomCalls';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

const seed = Number(process.env.NORVU_STOP_SEED ?? Math.floor(Math.random() * 2 ** 31));
const runs = Number(process.env.NORVU_STOP_RUNS ?? 16);

const CALLS = 400;
const BATCH = 16;
/** Segments of this many bytes of term lists at most: the library holds a few of them. */
const SEGMENT_BYTES = 64 * 1024;
const QUESTIONS = ['pricing pilot', 'What did Dana say about the budget?', 'security review timeline'];

const records = randomCalls(5, CALLS, (n) => `stop-${String(n).padStart(4, '0')}`);
const heads = records.map(callHead);
const byId = new Map(records.map((record) => [record.id, record]));
const stamps = new Map<CallHead, FileStatEntry>(heads.map((head, i) => [head, { size: 100 + i, modifiedMs: 1 }]));

/** What is left of the cache folder. */
type Folder = Map<string, string>;

/**
 * The index made over an empty cache folder until its `stopAt`-th write (a write in flight never lands, as a
 * file is replaced whole or not at all); the folder as left, and how many calls had been read by then.
 */
async function stoppedAt(stopAt: number): Promise<{ folder: Folder; read: number; writes: number }> {
  const folder: Folder = new Map();
  let writes = 0;
  let read = 0;
  let readAtStop: number | undefined;
  let stopped = () => {};
  const stop = new Promise<void>((resolve) => (stopped = resolve));
  const index = new CallSearchIndex({
    records: async (wanted) => {
      read += wanted.length;
      return wanted.map((head) => byId.get(head.id) as CallRecord);
    },
    store: {
      files: {
        readCache: async (name) => folder.get(name),
        writeCache: async (name, text) => {
          if (writes === stopAt) {
            readAtStop ??= read;
            stopped();
            return new Promise<never>(() => {});
          }
          writes += 1;
          folder.set(name, text);
        },
      },
      heads: () => heads,
      stampOf: (head) => stamps.get(head),
    },
    segmentBytes: SEGMENT_BYTES,
    upkeepBatch: BATCH,
  });
  await Promise.race([index.prepare(), stop]);
  return { folder: new Map(folder), read: readAtStop ?? read, writes };
}

/** The ids of the calls in the segments the folder's list names, each segment's calls file read plainly. */
function listedCalls(folder: Folder): Set<string> {
  const body = (text: string | undefined) => text?.slice(0, text.lastIndexOf('\n#')) ?? '';
  const list = body(folder.get(INDEX_FILE));
  const segments = list ? (JSON.parse(list) as { segments: { number: number }[] }).segments : [];
  const ids = new Set<string>();
  for (const { number } of segments) {
    const head = body(folder.get(segmentCallsFile(number))).split('\n')[0] as string;
    for (const [id] of (JSON.parse(head) as { calls: [string][] }).calls) ids.add(id);
  }
  return ids;
}

const plain = (results: { chunk: unknown; score: number }[]) =>
  results.map(({ chunk, score }) => ({ chunk, score: Math.round(score * 1e9) }));

describe('a start stopped while the index is made', () => {
  it(
    `answers the next start's first question from everything it wrote (seed ${seed})`,
    async () => {
      console.log(`stopped index: seed ${seed}, ${runs} runs (NORVU_STOP_SEED=${seed} replays)`);
      const whole = await stoppedAt(Infinity);
      // Made whole, the index holds every call.
      expect(listedCalls(whole.folder).size).toBe(CALLS);
      await fc.assert(
        fc.asyncProperty(fc.nat(whole.writes), async (stopAt) => {
          const { folder, read } = await stoppedAt(stopAt);
          const kept = listedCalls(folder);
          // What had been read when the stop came, but for the batch read ahead and the one being indexed,
          // at least half of it is kept.
          expect(kept.size).toBeGreaterThanOrEqual((read - 3 * BATCH) / 2);

          // The next start, indexing nothing itself: every kept call is searched, and only those.
          const next = new CallSearchIndex({
            records: async (wanted) => wanted.map((head) => byId.get(head.id) as CallRecord),
            store: {
              files: { readCache: async (name) => folder.get(name), writeCache: async () => {} },
              heads: () => heads,
              stampOf: (head) => stamps.get(head),
            },
            questionBudgetMs: 0,
          });
          const searched = new CallSearch(
            records.filter((record) => kept.has(record.id)),
            SEARCH_NOW,
          );
          for (const question of QUESTIONS) {
            const answer = await next.answer(heads, question, { now: SEARCH_NOW });
            expect(answer.coverage).toEqual({ searched: kept.size, total: CALLS });
            expect(plain(answer.results)).toEqual(plain(searched.search(question)));
          }
        }),
        { seed, numRuns: runs, endOnFailure: true, verbose: 2 },
      );
    },
    10_000 + runs * 2_000,
  );
});
