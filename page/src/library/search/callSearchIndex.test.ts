import { describe, expect, it, vi } from 'vitest';
import { callHead, type CallHead, type CallLine, type CallRecord } from '../record';
import { CallSearch, type SearchResult } from './callSearch';
import { CallSearchIndex } from './callSearchIndex';
import { callWith, person } from '../record/testing/calls';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

const NOW = new Date('2025-03-05T18:00:00+05:30');
const WORDS = (
  'pricing pilot renewal budget security onboarding roadmap contract invoice discount timeline integration ' +
  'promise follow legal procurement the a of to and we you they price prices week month'
).split(' ');
const PEOPLE = [
  ['Dana Kim', 'dana@acme.test'],
  ['Lee Park', 'lee@globex.test'],
  ['Sam Ortiz', 'sam.ortiz@initech.test'],
  ['Ana Silva', 'ana@acme.test'],
] as const;
const QUERIES = [
  'pricing',
  'What did Dana say about the pilot budget?',
  'what did I promise yesterday',
  'security review last week',
  'renewal on Tuesday',
  'sam.ortiz@initech.test',
  'the a of',
  'contract invoice discount this month',
  'prices',
  'Lee roadmap timeline integration today',
];

/** A random generator that repeats for a seed. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

function library(seed: number, count: number): CallRecord[] {
  const next = random(seed);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
  const sentence = (words: number) => Array.from({ length: words }, () => pick(WORDS)).join(' ');
  return Array.from({ length: count }, (_, i) => {
    const startedAt = new Date(NOW.getTime() - Math.floor(next() * 60 * 86_400_000));
    const lines: CallLine[] = Array.from({ length: Math.floor(next() * 40) }, (_, n) => ({
      speaker: next() < 0.5 ? 'you' : 'them',
      // Now and then a line long enough to be split.
      text: sentence(next() < 0.05 ? 400 : 1 + Math.floor(next() * 30)),
      at: new Date(startedAt.getTime() + n * 15_000),
    }));
    const [name, email] = pick(PEOPLE);
    return callWith(`c${seed}-${i}`, next() < 0.8 ? [person(email, name)] : [], {
      title: sentence(1 + Math.floor(next() * 4)),
      startedAt,
      lines,
      notes: next() < 0.3 ? sentence(8) : '',
      brief: next() < 0.3 ? sentence(5) : '',
    });
  });
}

const plain = (results: SearchResult[]) => results.map(({ chunk, score }) => ({ chunk, score }));

describe('the call search index', () => {
  it.each([1, 2, 3])('answers as the plain search on a random library of 300 calls (seed %i)', async (seed) => {
    const records = library(seed, 300);
    const heads = records.map(callHead);
    const byId = new Map(records.map((record) => [record.id, record]));
    const index = new CallSearchIndex({
      records: async (wanted: readonly CallHead[]) => wanted.map((head) => byId.get(head.id) as CallRecord),
    });
    const search = new CallSearch(records, NOW);
    let answered = 0;
    for (const query of QUERIES) {
      const expected = plain(search.search(query));
      if (expected.length > 0) answered += 1;
      const found = plain(await index.search(heads, query, NOW));
      expect(
        found.map((r) => r.chunk),
        query,
      ).toEqual(expected.map((r) => r.chunk));
      found.forEach((result, i) => expect(result.score).toBeCloseTo(expected[i]?.score ?? NaN, 9));
    }
    // The questions cover ranked answers, summaries by date or name, and nothing at all.
    expect(answered).toBeGreaterThanOrEqual(QUERIES.length - 2);
  });

  it('reads each call once for its index, then only the calls whose chunks it returns, and anew after an edit', async () => {
    const records = library(7, 50);
    const byId = new Map(records.map((record) => [record.id, record]));
    const read = vi.fn(async (wanted: readonly CallHead[]) => wanted.map((head) => byId.get(head.id) as CallRecord));
    const index = new CallSearchIndex({ records: read });
    let heads = records.map(callHead);
    await index.search(heads, 'pricing pilot', NOW);
    read.mockClear();
    const found = await index.search(heads, 'renewal contract', NOW);
    const returned = new Set(found.filter((r) => r.chunk.kind === 'transcript').map((r) => r.chunk.callID));
    expect(read.mock.calls.flatMap(([wanted]) => wanted.map((head) => head.id)).sort()).toEqual([...returned].sort());

    // An edited call has a new head: it alone is indexed again.
    const edited = { ...(records[0] as CallRecord), title: 'renewal contract' };
    byId.set(edited.id, edited);
    heads = [callHead(edited), ...heads.slice(1)];
    read.mockClear();
    const again = await index.search(heads, 'renewal contract', NOW);
    expect(read.mock.calls[0]?.[0].map((head) => head.id)).toEqual([edited.id]);
    expect(plain(again)).toEqual(plain(new CallSearch([edited, ...records.slice(1)], NOW).search('renewal contract')));
  });
});
