import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import fc from 'fast-check';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import type { FileStatEntry } from '../../foundation/records';
import { callHead, type CallHead, type CallRecord } from '../record';
import { CallSearch, type SearchResult } from './callSearch';
import { messageTurn, type Paced } from '../../foundation/giveWay';
import { CallSearchIndex, type IndexedSearchDeps, type IndexStore, KEEP_UP_DELAY_MS } from './callSearchIndex';
import { HeadTermsKeeper } from './headTerms';
import { INDEX_FILE, segmentShardFile, shardOf } from './keptIndex';
import { callWith } from '../record/testing/calls';
import { randomCalls, SEARCH_NOW, seededRandom } from './testing/randomCalls';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

/** Every call's index made, as a weak reference: what is still held of them once collected. */
const indexesMade = vi.hoisted(() => ({ refs: [] as WeakRef<object>[], each: undefined as (() => void) | undefined }));
vi.mock('./callTermIndex', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./callTermIndex')>();
  return {
    ...actual,
    indexCall: (...args: Parameters<typeof actual.indexCall>) => {
      const index = actual.indexCall(...args);
      indexesMade.each?.();
      indexesMade.refs.push(new WeakRef(index));
      return index;
    },
  };
});

/** Told each time a long loop looks whether to give way (the slicer's clock is the real one). */
const sliceChecks = vi.hoisted(() => ({ each: undefined as (() => void) | undefined }));
vi.mock('../../foundation/giveWay', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../foundation/giveWay')>();
  return {
    ...actual,
    workSlices: (budgetMs?: number) => {
      const slice = actual.workSlices(budgetMs);
      return () => {
        sliceChecks.each?.();
        return slice();
      };
    },
  };
});

/** A full collection (weak references made in this turn stay held until it ends). */
async function collect(): Promise<void> {
  setFlagsFromString('--expose-gc');
  const gc = runInNewContext('gc') as () => void;
  await new Promise((resolve) => setTimeout(resolve, 0));
  gc();
}

const NOW = SEARCH_NOW;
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
  'jchen pricing',
];

const library = (seed: number, count: number): CallRecord[] => randomCalls(seed, count);

const plain = (results: SearchResult[]) => results.map(({ chunk, score }) => ({ chunk, score }));

/** Checks every question's answer against the plain search; how many questions had an answer. */
async function expectPlainAnswers(index: CallSearchIndex, heads: CallHead[], records: CallRecord[]): Promise<number> {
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
  return answered;
}

describe('the call search index', () => {
  it.each([1, 2, 3])('answers as the plain search on a random library of 300 calls (seed %i)', async (seed) => {
    const records = library(seed, 300);
    const heads = records.map(callHead);
    const byId = new Map(records.map((record) => [record.id, record]));
    const index = new CallSearchIndex({
      records: async (wanted: readonly CallHead[]) => wanted.map((head) => byId.get(head.id) as CallRecord),
    });
    const answered = await expectPlainAnswers(index, heads, records);
    // The questions cover ranked answers, summaries by date or name, and nothing at all.
    expect(answered).toBeGreaterThanOrEqual(QUERIES.length - 2);
  });

  /** A fresh index's first question over the calls answers something, and as the plain search does. */
  async function expectPlainFirstAnswer(records: CallRecord[], query: string): Promise<void> {
    const byId = new Map(records.map((record) => [record.id, record]));
    const index = new CallSearchIndex({
      records: async (wanted: readonly CallHead[]) => wanted.map((head) => byId.get(head.id) as CallRecord),
    });
    const found = plain(await index.search(records.map(callHead), query, NOW));
    expect(found.length).toBeGreaterThan(0);
    expect(found).toEqual(plain(new CallSearch(records, NOW).search(query)));
  }

  it.each(['Dana', 'What did Lee say?'])(
    'names the calls of an attendee in the first question it answers (%s)',
    async (query) => {
      // No head's terms are worked out before: a name met only in the heads has no number until they are.
      const records = library(4, 120);
      await expectPlainFirstAnswer(records, query);
    },
  );

  it.each(['pricing budget', 'what did zoe say about the budget', 'DANA@ACME.COM budget', 'the budget'])(
    'boosts and names calls by their heads whatever their case, accents and addresses, in a first question (%s)',
    async (query) => {
      const records = [
        callWith('upper', [{ name: 'DANA ROE', email: 'Dana@Acme.com', isMe: false }], { title: 'PRICING Review' }),
        callWith('accents', [{ name: 'Zoë Prícing', email: 'zoe@acme.com', isMe: false }], { title: 'Prícing' }),
        callWith('stops', [{ name: 'Kim', email: 'the', isMe: false }], { title: 'Weekly' }),
        callWith('none', [{ name: 'Lee', email: 'lee@acme.com', isMe: false }], { title: 'Weekly' }),
      ].map((record, i) => ({ ...record, notes: `Went over the budget ${i}`, startedAt: new Date(NOW.getTime() - i) }));
      await expectPlainFirstAnswer(records, query);
    },
  );

  it('ranks equal scores newest call first, then in the order asked, as the plain search does', async () => {
    // Calls after "now" all get the same recency, so their chunks tie.
    const hours = [1, 3, 2, 3, 1];
    const records = hours.map((h, i) =>
      callWith(`tie-${i}`, [], {
        title: 'call',
        startedAt: new Date(NOW.getTime() + h * 3_600_000),
        lines: [{ speaker: 'them', text: 'pricing pilot', at: new Date(NOW.getTime() + h * 3_600_000) }],
      }),
    );
    const byId = new Map(records.map((record) => [record.id, record]));
    const index = new CallSearchIndex({
      records: async (wanted: readonly CallHead[]) => wanted.map((head) => byId.get(head.id) as CallRecord),
    });
    const found = await index.search(records.map(callHead), 'pricing', NOW);
    expect(found.map((r) => r.chunk.callID)).toEqual(['tie-1', 'tie-3', 'tie-2', 'tie-0', 'tie-4']);
    expect(plain(found)).toEqual(plain(new CallSearch(records, NOW).search('pricing')));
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

  describe('kept in the cache folder', () => {
    /** A library whose heads were read from files with known stamps, over a cache folder in memory. */
    function keptLibrary(seed: number, options: Partial<IndexedSearchDeps> = {}) {
      let records = library(seed, 200);
      const byId = new Map(records.map((record) => [record.id, record]));
      const stamps = new Map<CallHead, FileStatEntry>();
      let heads = records.map((record, i) => {
        const head = callHead(record);
        stamps.set(head, { size: 1000 + i, modifiedMs: 1, changedMs: 1 });
        return head;
      });
      const cache = new Map<string, string>();
      const store: IndexStore = {
        files: {
          readCache: async (name) => cache.get(name),
          writeCache: async (name, text) => void cache.set(name, text),
        },
        heads: () => heads,
        stampOf: (head) => stamps.get(head),
      };
      /** Reads of call files, held while `hold` is set: as a start stopped while the index was being made. */
      let hold: Promise<never> | undefined;
      const read = vi.fn(async (wanted: readonly CallHead[]) => {
        if (hold) await hold;
        return wanted.flatMap((head) => byId.get(head.id) ?? []);
      });
      const fresh = (deps: Partial<IndexedSearchDeps> = {}) =>
        new CallSearchIndex({ records: read, store, questionBudgetMs: Infinity, ...options, ...deps });
      /** A call edited on disk (new stamp), as a reload lists it. */
      const edit = (
        at: number,
        title: string,
        stamp: FileStatEntry = { size: 5000 + at, modifiedMs: 2, changedMs: 2 },
      ) => {
        const record = { ...(records[at] as CallRecord), title, notes: `${title} notes` };
        records = records.map((r, i) => (i === at ? record : r));
        byId.set(record.id, record);
        const head = callHead(record);
        stamps.set(head, stamp);
        heads = heads.map((h, i) => (i === at ? head : h));
      };
      /** A call deleted (its folder trashed), as a reload lists the rest. */
      const remove = (at: number) => {
        const [gone] = records.splice(at, 1);
        byId.delete(gone?.id ?? '');
        heads = heads.filter((head) => head.id !== gone?.id);
      };
      /** A call's file changed on disk since the list was read: the list still shows it as it was. */
      const changeUnseen = (at: number, text: string) => {
        const record = records[at] as CallRecord;
        const changed = { ...record, lines: record.lines.map((line) => ({ ...line, text })) };
        byId.set(record.id, changed);
        records = records.map((r, i) => (i === at ? changed : r));
      };
      const stopReads = () => (hold = new Promise<never>(() => {}));
      const resumeReads = () => (hold = undefined);
      return {
        cache,
        read,
        fresh,
        edit,
        remove,
        changeUnseen,
        stopReads,
        resumeReads,
        store,
        heads: () => heads,
        records: () => records,
      };
    }
    const readIds = (lib: ReturnType<typeof keptLibrary>) =>
      lib.read.mock.calls.flatMap(([heads]) => heads.map((h) => h.id));

    it('looks whether to give way at least every thousand calls in its passes over every listed call', async () => {
      // Thousands of small calls: each pass's step is a moment's work, but a pass over them all is not.
      const records = Array.from({ length: 5000 }, (_, i) =>
        callWith(`many-${i}`, [], {
          title: 'call',
          startedAt: new Date(NOW.getTime() - i * 60_000),
          lines: [{ speaker: 'them', text: i % 2 ? 'pricing pilot' : 'renewal', at: NOW }],
        }),
      );
      const byId = new Map(records.map((record) => [record.id, record]));
      const heads = records.map(callHead);
      const stamps = new Map(heads.map((head, i) => [head, { size: 100 + i, modifiedMs: i }]));
      const cache = new Map<string, string>();
      // Calls looked at (their stamps) since the last look at the slicer's clock, the most of them in a row.
      let run = 0;
      let longest = 0;
      const store: IndexStore = {
        files: {
          readCache: async (name) => cache.get(name),
          writeCache: async (name, text) => void cache.set(name, text),
        },
        heads: () => heads,
        stampOf: (head) => {
          run += 1;
          longest = Math.max(longest, run);
          return stamps.get(head);
        },
      };
      sliceChecks.each = () => (run = 0);
      try {
        const index = new CallSearchIndex({
          records: async (wanted) => wanted.map((head) => byId.get(head.id) as CallRecord),
          store,
          upkeepBatch: 1000,
        });
        await index.prepare();
        expect(index.upToDate).toBe(true);
        expect(longest).toBeLessThan(1024);
        const found = await index.search(heads, 'renewal', NOW, 1, 10_000, Infinity);
        expect(found).toHaveLength(2500);
      } finally {
        sliceChecks.each = undefined;
      }
    });

    it('answers as the plain search after a restart, reading only the calls whose chunks it returns', async () => {
      const lib = keptLibrary(11);
      await lib.fresh().prepare();
      expect(lib.cache.has(INDEX_FILE)).toBe(true);
      lib.read.mockClear();
      const index = lib.fresh();
      await expectPlainAnswers(index, lib.heads(), lib.records());
      expect(readIds(lib).length).toBeLessThanOrEqual(QUERIES.length * 12);
    });

    const segmentFile = (lib: ReturnType<typeof keptLibrary>, suffix: string) =>
      [...lib.cache.keys()].find((name) => name.endsWith(suffix) && name !== INDEX_FILE) as string;
    const spoilers: [string, (lib: ReturnType<typeof keptLibrary>) => void][] = [
      ['calls edited on disk since', (lib) => [3, 50, 120].forEach((at) => lib.edit(at, 'pricing renewal'))],
      [
        'a call edited to the same size, its modification time put back',
        (lib) => lib.edit(7, 'pricing renewal', { size: 1007, modifiedMs: 1, changedMs: 2 }),
      ],
      [
        'a term list that is not JSON',
        (lib) => lib.cache.set(segmentShardFile(0, shardOf('pricing')), '{"version":1,'),
      ],
      [
        'a term list of another generation',
        (lib) => lib.cache.set(segmentShardFile(0, shardOf('pilot')), '{"version":4,"generation":1,"terms":[]}'),
      ],
      ['chunk tables that are not JSON', (lib) => lib.cache.set(segmentFile(lib, '-calls.json'), 'nonsense')],
      [
        'packed chunk tables cut short',
        (lib) => {
          const name = segmentFile(lib, '-calls.json');
          lib.cache.set(name, (lib.cache.get(name) as string).slice(0, -8));
        },
      ],
      ['no kept index at all', (lib) => lib.cache.clear()],
    ];
    it.each(spoilers)('still answers as the plain search with %s', async (_name, spoil) => {
      const lib = keptLibrary(12);
      await lib.fresh().prepare();
      spoil(lib);
      await expectPlainAnswers(lib.fresh(), lib.heads(), lib.records());
    });

    it('answers every question as the plain search, whatever questions, calls and orders came before it', async () => {
      // One index answers them all, kept segments beside calls it indexed itself, two questions at a time at
      // times: what a question is gathered and scored in is kept for the next, and must never show through.
      const lib = keptLibrary(21);
      await lib.fresh().prepare();
      for (const at of [2, 60, 150]) lib.edit(at, 'pricing renewal');
      const index = lib.fresh();
      const words = [...QUERIES, 'pilot', 'Dana', 'security budget roadmap contract invoice discount timeline'];
      const question = fc.record({
        query: fc.array(fc.constantFrom(...words), { minLength: 1, maxLength: 3 }).map((parts) => parts.join(' ')),
        // Which calls, in which order: the list's own (newest first) or any other.
        keep: fc.array(fc.boolean(), { minLength: 200, maxLength: 200 }),
        shuffle: fc.option(fc.integer({ min: 1, max: 2 ** 31 - 1 }), { nil: undefined }),
      });
      const calls = ({ keep, shuffle }: { keep: boolean[]; shuffle: number | undefined }) => {
        const picked = lib.records().filter((_, i) => keep[i]);
        if (shuffle === undefined) return picked.sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime());
        const random = seededRandom(shuffle);
        return picked
          .map((record) => ({ record, key: random() }))
          .sort((a, b) => a.key - b.key)
          .map((r) => r.record);
      };
      const headOf = new Map(lib.heads().map((head) => [head.id, head]));
      const asked = async (q: { query: string; keep: boolean[]; shuffle: number | undefined }) => {
        const records = calls(q);
        const found = await index.search(
          records.map((record) => headOf.get(record.id) as CallHead),
          q.query,
          NOW,
        );
        return { found: plain(found), expected: plain(new CallSearch(records, NOW).search(q.query)) };
      };
      await fc.assert(
        fc.asyncProperty(fc.array(question, { minLength: 1, maxLength: 2 }), async (questions) => {
          for (const { found, expected } of await Promise.all(questions.map(asked))) {
            expect(found.map((r) => r.chunk)).toEqual(expected.map((r) => r.chunk));
            found.forEach((result, i) => expect(result.score).toBeCloseTo(expected[i]?.score ?? NaN, 9));
          }
        }),
        // A failure prints its seed; NORVU_TEST_SEED replays it.
        { numRuns: 60, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
      );
    });

    it("asks for the kept index's files before it works out the heads' terms of a first question", async () => {
      // The terms hold the page a second at 100,000 calls: the files are to come meanwhile.
      const lib = keptLibrary(22, { segmentBytes: 1, upkeepBatch: 16 });
      await lib.fresh().prepare();
      const segmentFiles = [...lib.cache.keys()].filter((name) => /^search-\d+-calls\.json$/.test(name));
      expect(segmentFiles.length).toBeGreaterThan(1);
      const asked: string[] = [];
      const { readCache } = lib.store.files;
      lib.store.files.readCache = (name) => (asked.push(name), readCache(name));
      let askedBeforeTerms: string[] | undefined;
      const original = HeadTermsKeeper.prototype.named;
      const named = vi.spyOn(HeadTermsKeeper.prototype, 'named').mockImplementation(function (
        this: HeadTermsKeeper,
        ...args
      ) {
        askedBeforeTerms ??= [...asked];
        return original.apply(this, args);
      });
      onTestFinished(() => named.mockRestore());
      const answer = await lib.fresh().answer(lib.heads(), 'pricing renewal', { now: NOW });
      expect(answer.coverage.searched).toBe(200);
      expect(askedBeforeTerms?.filter((name) => segmentFiles.includes(name)).sort()).toEqual(segmentFiles.sort());
    });

    it('takes its excerpts from the version of a call it scored, also when the file changed unseen', async () => {
      const lib = keptLibrary(16);
      lib.changeUnseen(4, 'zebracorn pilot');
      await lib.fresh().prepare();
      // Changed again after the list was read and the index made: the list and the stamp show it as it was.
      lib.changeUnseen(4, 'plain talk');
      const found = plain(await lib.fresh().search(lib.heads(), 'zebracorn pilot', NOW));
      expect(found).toEqual(plain(new CallSearch(lib.records(), NOW).search('zebracorn pilot')));
      expect(found.some((result) => result.chunk.callID === lib.heads()[4]?.id)).toBe(false);
    });

    it('indexes again, at a later start, only the calls changed since', async () => {
      const lib = keptLibrary(13);
      await lib.fresh().prepare();
      for (let at = 0; at < 40; at += 1) lib.edit(at, `renewal ${at}`);
      lib.read.mockClear();
      await lib.fresh().prepare();
      expect(readIds(lib).sort()).toEqual(
        lib
          .heads()
          .slice(0, 40)
          .map((head) => head.id)
          .sort(),
      );
      lib.read.mockClear();
      await expectPlainAnswers(lib.fresh(), lib.heads(), lib.records());
      expect(readIds(lib).length).toBeLessThanOrEqual(QUERIES.length * 12);
    });

    it('answers the first question after calls were edited by hand as a plain reading, reading only those', async () => {
      // Reading the kept index takes a second a file on the page's clock, far past the question's budget.
      const lib = keptLibrary(19);
      await lib.fresh().prepare();
      for (const at of [5, 90, 170]) lib.edit(at, 'pricing renewal');
      let clock = 0;
      const now = vi.spyOn(performance, 'now').mockImplementation(() => clock);
      const { readCache } = lib.store.files;
      lib.store.files.readCache = async (name) => ((clock += 1000), readCache(name));
      lib.read.mockClear();
      try {
        const answer = await lib.fresh({ questionBudgetMs: 300 }).answer(lib.heads(), 'pricing renewal', { now: NOW });
        expect(answer.coverage).toEqual({ searched: 200, total: 200 });
        expect(plain(answer.results)).toEqual(plain(new CallSearch(lib.records(), NOW).search('pricing renewal')));
        expect(lib.read.mock.calls[0]?.[0].map((head) => head.id).sort()).toEqual(
          [5, 90, 170].map((at) => lib.heads()[at]?.id).sort(),
        );
      } finally {
        now.mockRestore();
      }
    });

    it('answers a question at once while the index is being made, saying how many calls it searched', async () => {
      // Each few calls indexed make a segment of their own; a question indexes nothing itself.
      const lib = keptLibrary(14, { segmentBytes: 1, questionBudgetMs: 0, upkeepBatch: 16 });
      const making = lib.fresh();
      // The first 48 calls are kept, then the reading stops for good, as when the program is stopped.
      const first = new Set(lib.heads().slice(0, 48));
      lib.read.mockImplementation(async (wanted) => {
        if (wanted.some((head) => !first.has(head))) await new Promise<never>(() => {});
        return wanted.map((head) => lib.records().find((r) => r.id === head.id) as CallRecord);
      });
      void making.prepare();
      await vi.waitFor(() => expect(lib.read).toHaveBeenCalledTimes(4));
      // The fourth read starts while the third batch is still being indexed, a slice at a time: each answer
      // says what was indexed by then, and once the third batch is in, all 48.
      const answer = await vi.waitFor(async () => {
        const now = await making.answer(lib.heads(), 'pricing', { now: NOW, unlisted: 50 });
        expect(now.coverage).toEqual({ searched: 48, total: 250 });
        return now;
      });
      expect(answer.results.length).toBeGreaterThan(0);
      // The next calls were being read while the last of those were written.
      const listed = () =>
        (JSON.parse((lib.cache.get(INDEX_FILE) ?? '{}').split('\n#')[0] as string) as { segments?: unknown[] })
          .segments;
      await vi.waitFor(() => expect(listed()).toHaveLength(3));

      // A new start keeps what was written, answers from it without reading every call, and goes on from there.
      lib.read.mockReset();
      lib.read.mockImplementation(async (wanted) =>
        wanted.map((head) => lib.records().find((r) => r.id === head.id) as CallRecord),
      );
      const restarted = lib.fresh();
      expect((await restarted.answer(lib.heads(), 'pricing', { now: NOW })).coverage).toEqual({
        searched: 48,
        total: 200,
      });
      lib.read.mockClear();
      await restarted.prepare();
      expect(
        readIds(lib).filter((id) =>
          lib
            .heads()
            .slice(0, 48)
            .some((head) => head.id === id),
        ),
      ).toEqual([]);
      expect(new Set(readIds(lib)).size).toBeGreaterThanOrEqual(200 - 48);
      await expectPlainAnswers(lib.fresh(), lib.heads(), lib.records());
    });

    it('indexes a batch of read calls in slices, running the timers that fall due meanwhile', async () => {
      // One batch of 16 calls, each taking 4 ms to index on the page's clock: a timer set as the first is
      // indexed runs before the last is.
      const lib = keptLibrary(18, { segmentBytes: Infinity, upkeepBatch: 16 });
      let indexed = 0;
      let indexedByTimer: number | undefined;
      let clock = 0;
      const now = vi.spyOn(performance, 'now').mockImplementation(() => clock);
      indexesMade.each = () => {
        if (indexed++ === 0) setTimeout(() => (indexedByTimer = indexed), 0);
        clock += 4;
      };
      try {
        await lib.fresh().prepare();
      } finally {
        indexesMade.each = undefined;
        now.mockRestore();
      }
      expect(indexed).toBe(200);
      expect(indexedByTimer).toBeLessThan(16);
    });

    it("indexes no call of a read's answer that comes while a key waits for its frame", async () => {
      // A batch's answer arrives between a key and the frames that show it: the first call of it, and every
      // other, is indexed only once they are drawn (a long call's index held such a frame up by its length).
      const lib = keptLibrary(21, { segmentBytes: Infinity, upkeepBatch: 16 });
      let answer = () => {};
      const answered = new Promise<void>((resolve) => (answer = resolve));
      let asked = false;
      const records = async (wanted: readonly CallHead[]) => {
        asked = true;
        await answered;
        return lib.read(wanted);
      };
      const frames: FrameRequestCallback[] = [];
      vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
      const draw = async () => {
        for (const callback of frames.splice(0)) callback(performance.now());
        for (let turn = 0; turn < 5; turn += 1) await messageTurn();
      };
      let indexed = 0;
      indexesMade.each = () => (indexed += 1);
      try {
        const made = lib.fresh({ records }).prepare();
        while (!asked) await messageTurn();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
        answer();
        for (let turn = 0; turn < 10; turn += 1) await messageTurn();
        expect(indexed).toBe(0);
        // The key's frame, and the one after it: the work goes on.
        await draw();
        await draw();
        await made;
        expect(indexed).toBe(200);
      } finally {
        indexesMade.each = undefined;
        vi.unstubAllGlobals();
      }
    });

    it('begins no file read while the user types', async () => {
      // Each file's read takes a turn of the page, as the program's answers do; the reads in a batch go on
      // one after another. A key comes once the first read began: the next ones wait for its frames and for
      // the user to be quiet, as an answer that lands before a key's frame is drawn holds it up.
      const lib = keptLibrary(22, { segmentBytes: Infinity, upkeepBatch: 16 });
      let begun = 0;
      const records = async (wanted: readonly CallHead[], pace: Paced = (work) => work()) => {
        const out: CallRecord[] = [];
        for (const head of wanted) {
          const read = await pace(async () => {
            begun += 1;
            await messageTurn();
            return lib.read([head]);
          });
          out.push(...read);
        }
        return out;
      };
      const frames: FrameRequestCallback[] = [];
      vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
      const draw = async () => {
        for (const callback of frames.splice(0)) callback(performance.now());
        for (let turn = 0; turn < 5; turn += 1) await messageTurn();
      };
      try {
        const made = lib.fresh({ records }).prepare();
        while (begun === 0) await messageTurn();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
        for (let turn = 0; turn < 10; turn += 1) await messageTurn();
        expect(begun).toBe(1);
        // The key's frame is drawn, and the next one begins: the user may type on.
        await draw();
        expect(begun).toBe(1);
        await draw();
        for (let turn = 0; turn < 10; turn += 1) await messageTurn();
        expect(begun).toBe(1);
        await made;
        expect(begun).toBe(200);
        await expectPlainAnswers(lib.fresh(), lib.heads(), lib.records());
      } finally {
        vi.unstubAllGlobals();
      }
    });

    it("holds no call's index while it makes a segment, and answers from the segment being made", async () => {
      // One segment for the whole library, its first 96 calls indexed, then the reading stops for good.
      const lib = keptLibrary(17, { segmentBytes: Infinity, questionBudgetMs: 0, upkeepBatch: 16 });
      const first = lib.heads().slice(0, 96);
      lib.read.mockImplementation(async (wanted) => {
        if (wanted.some((head) => !first.includes(head))) await new Promise<never>(() => {});
        return wanted.map((head) => lib.records().find((r) => r.id === head.id) as CallRecord);
      });
      indexesMade.refs = [];
      const making = lib.fresh();
      void making.prepare();
      await vi.waitFor(() => expect(lib.read).toHaveBeenCalledTimes(7));
      expect(indexesMade.refs).toHaveLength(96);
      await collect();
      // The engine may keep the last one met in the waiting upkeep's frame; never a batch's or a segment's.
      expect(indexesMade.refs.filter((ref) => ref.deref() !== undefined).length).toBeLessThanOrEqual(1);

      // Nothing was written yet, and a question searches those calls without reading them again.
      expect(lib.cache.has(INDEX_FILE)).toBe(false);
      lib.read.mockClear();
      const answer = await making.answer(first, 'pricing budget', { now: NOW });
      expect(answer.coverage).toEqual({ searched: 96, total: 96 });
      const byRecord = new CallSearch(
        lib.records().filter((record) => first.some((head) => head.id === record.id)),
        NOW,
      ).search('pricing budget');
      expect(plain(answer.results)).toEqual(plain(byRecord));
      expect(readIds(lib).length).toBeLessThanOrEqual(12);
    });

    it('takes a deleted call out of the cache folder a minute after the list changed', async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      try {
        const lib = keptLibrary(15);
        const listeners = new Set<() => void>();
        lib.store.subscribe = (listener) => {
          listeners.add(listener);
          return () => listeners.delete(listener);
        };
        lib.edit(9, 'zebracorn review');
        const index = lib.fresh();
        await index.prepare();
        const id = lib.heads()[9]?.id as string;
        const mentions = () =>
          [...lib.cache.values()].filter((text) => text.includes(JSON.stringify(id)) || text.includes('zebracorn'));
        expect(mentions().length).toBeGreaterThan(0);
        lib.remove(9);
        for (const listener of listeners) listener();
        await vi.advanceTimersByTimeAsync(KEEP_UP_DELAY_MS);
        await index.prepare();
        expect(mentions()).toEqual([]);
        await expectPlainAnswers(lib.fresh(), lib.heads(), lib.records());
      } finally {
        vi.useRealTimers();
      }
    });
  });
});
