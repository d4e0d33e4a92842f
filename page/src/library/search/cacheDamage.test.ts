// A cache only costs time. The cache folder is written by the page's own writers from a library of a few
// thousand calls, then damaged at random (cut, bits flipped, bytes changed, a lying trailer, an entry
// doubled or one the page refuses, another library's files or entries, a tampered list of the chat's
// index), and the program started again over it, with the page reading the head cache itself or the
// program handing its heads out. Whatever the damage: the list, quick find and the chat answer what the
// call files hold, the data folder is untouched, what is written back holds nothing that no file holds,
// and the work done is bounded by the library, not by what the cache claims.
//
// The seed is printed; NORVU_CACHE_SEED=<seed> replays a run, NORVU_CACHE_RUNS=<n> runs more.
import fc from 'fast-check';
import { beforeAll, describe, expect, it } from 'vitest';
import { packCacheText, unpackCacheText, unpackCachePieces } from '../../foundation/cacheText';
import { sameStamp } from '../../foundation/fileStamps';
import { MemoryFiles } from '../../foundation/memoryFiles';
import type { CallHeadText, NamedCallHead } from '../../foundation/adapterTypes';
import type { FileStatEntry } from '../../foundation/records';
import { callHead, type CallHead, callJsonPath, type CallRecord } from '../record';
import { CallLibrary, callJson, HEADS_CACHE_FILE, parseCallFile, RECENT_HEADS_FILE, serializeCall } from '../calls';
import { CallSearch } from './callSearch';
import { CallSearchIndex } from './callSearchIndex';
import { checked, INDEX_FILE } from './keptIndex';
import { QuickFind } from './quickFind';
import { readingEveryCall } from './testing/quickFindByReading';
import { randomCalls, SEARCH_NOW } from './testing/randomCalls';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

const CALLS = 2000;
/** Small segments, so that the chat's index is kept in several. */
const SEGMENT_BYTES = 256 * 1024;
const QUESTIONS = ['pricing pilot', 'What did Dana say about the budget?', 'renewal contract last week', 'prices'];
const FINDS = ['pilot', 'dana', 'acme renewal'];
/** Every name the page may write into the cache folder. */
const CACHE_NAMES =
  /^(call-heads\.json|call-heads-recent\.json|search-calls\.json|search-\d+-(calls|[0-9a-f]{2})\.json)$/;

const seed = Number(process.env.NORVU_CACHE_SEED ?? Math.floor(Math.random() * 2 ** 31));
const runs = Number(process.env.NORVU_CACHE_RUNS ?? 12);

const ids = (n: number) => `2025-03-${String(n % 28).padStart(4, '0')}-${String(n).padStart(5, '0')}`;
/** The call file form of a head: what the list may show of a call, and nothing else. */
const headText = (head: CallHead) => JSON.stringify(callJson({ ...head, lines: [], suggestions: [] }));
const joined = (text: string | readonly string[]) => (typeof text === 'string' ? text : text.join(''));

/** A data folder holding the calls, every change well before the start's reads, as after a restart. */
function dataFolder(records: readonly CallRecord[], lagMs: number): MemoryFiles {
  const files = new MemoryFiles();
  files.clockLagMs = lagMs;
  for (const record of records) files.files.set(callJsonPath(record.id), serializeCall(record));
  return files;
}

/** What a start did with the cache folder. */
interface CacheWork {
  reads: number;
  writes: string[];
  written: number;
}

/**
 * The program's reading of the head cache as it starts: the file checked whole (a packed file's own check
 * sum), its entries handed out while their files are as they were, each once, whatever the page makes of them.
 */
async function programCache(stored: string | undefined, data: MemoryFiles) {
  let entries: unknown[] = [];
  let read = false;
  if (stored !== undefined) {
    try {
      const value = JSON.parse(await unpackCacheText(stored)) as { version?: unknown; heads?: unknown };
      if (value.version === 1 && Array.isArray(value.heads)) [entries, read] = [value.heads as unknown[], true];
    } catch {
      // No cache the program can read: every head is read from its file.
    }
  }
  const held = new Map<string, NamedCallHead>();
  for (const entry of entries) {
    const { size, modifiedMs, changedMs, call } = (entry ?? {}) as Record<string, unknown>;
    const id = (call as { id?: unknown } | null)?.id;
    const counts = [size, modifiedMs, changedMs].every((n) => typeof n === 'number' && n > 0);
    if (!counts || typeof id !== 'string' || id === '' || id.includes('/') || id.startsWith('.')) continue;
    const stamp = { size, modifiedMs, changedMs } as FileStatEntry;
    held.set(id, { name: id, head: call, stamp });
  }
  const count = held.size;
  const unchanged = async (head: NamedCallHead) => {
    const [now] = await data.stat([callJsonPath(head.name)]);
    return now !== undefined && sameStamp(now, head.stamp);
  };
  return {
    cachedHeads: async () => (read ? count : undefined),
    readCachedHeads: async (most: number) => {
      const out: NamedCallHead[] = [];
      for (const [name, head] of held) {
        if (out.length === most) break;
        held.delete(name);
        if (await unchanged(head)) out.push(head);
      }
      return out;
    },
    readCallHeads: async (paths: string[]): Promise<(CallHeadText | undefined)[]> =>
      Promise.all(
        paths.map(async (path) => {
          const name = path.slice('calls/'.length, -'/call.json'.length);
          const head = held.get(name);
          held.delete(name);
          if (head && (await unchanged(head))) return { head: head.head, stamp: head.stamp, cached: true as const };
          const [stamp] = await data.stat([path]);
          const text = data.files.get(path);
          return text === undefined || stamp === undefined ? undefined : { text, stamp };
        }),
      ),
  };
}

/** A start of the program over the data folder and the cache folder: the list read and the chat's index made. */
async function start(data: MemoryFiles, cache: Map<string, string>, viaProgram: boolean) {
  const work: CacheWork = { reads: 0, writes: [], written: 0 };
  const cacheFiles = {
    readCache: async (name: string, calls?: number | Promise<number>) => {
      work.reads += 1;
      const stored = cache.get(name);
      return stored === undefined ? undefined : unpackCacheText(stored, calls);
    },
    readCachePieces: async (name: string, calls?: number | Promise<number>) => {
      work.reads += 1;
      const stored = cache.get(name);
      return stored === undefined ? undefined : unpackCachePieces(stored, calls);
    },
    writeCache: async (name: string, text: string | readonly string[]) => {
      const packed = joined(await packCacheText(text));
      work.writes.push(name);
      work.written += packed.length;
      cache.set(name, packed);
    },
  };
  const program = viaProgram ? await programCache(cache.get(HEADS_CACHE_FILE), data) : {};
  const adapter = Object.assign(Object.create(data) as MemoryFiles, cacheFiles, program);
  const library = new CallLibrary(adapter);
  const shown: CallHead[][] = [];
  library.subscribe(() => shown.push(library.calls));
  await library.reload();
  await library.headCacheWritten;
  const index = () =>
    new CallSearchIndex({
      records: (heads, pace) => library.records(heads, pace),
      store: {
        files: {
          readCache: (name) => cacheFiles.readCache(name, library.calls.length),
          writeCache: (name, text) => cacheFiles.writeCache(name, text),
        },
        heads: () => library.calls,
        stampOf: (head) => library.stampOf(head),
        listComplete: () => library.listComplete,
      },
      questionBudgetMs: Infinity,
      segmentBytes: SEGMENT_BYTES,
    });
  const chat = index();
  await chat.prepare();
  return { library, shown, chat, index, work };
}

/** The cache as the page wrote it, from a library read with no cache at all. */
async function writtenCache(data: MemoryFiles) {
  const cache = new Map<string, string>();
  const { work } = await start(data, cache, false);
  return { cache, work };
}

// The damage done to a cache folder, each part drawn at random.
type Damage =
  | { kind: 'cut' | 'flip' | 'byte' | 'trailer'; file: number; at: number; value: number }
  | { kind: 'remove' | 'empty' | 'foreign'; file: number }
  | { kind: 'double' | 'refused' | 'foreignEntries'; heads: boolean; at: number }
  | { kind: 'list'; how: 'lost' | 'emptied' | 'named' | 'doubled' | 'swapped' };

const damage: fc.Arbitrary<Damage> = fc.oneof(
  fc.record({
    kind: fc.constantFrom('cut', 'flip', 'byte', 'trailer'),
    file: fc.nat(),
    at: fc.double({ min: 0, max: 1, noNaN: true, maxExcluded: true }),
    value: fc.nat(255),
  }),
  fc.record({ kind: fc.constantFrom('remove', 'empty', 'foreign'), file: fc.nat() }),
  fc.record({
    kind: fc.constantFrom('double', 'refused', 'foreignEntries'),
    heads: fc.boolean(),
    at: fc.double({ min: 0, max: 1, noNaN: true, maxExcluded: true }),
  }),
  fc.record({ kind: fc.constant('list'), how: fc.constantFrom('lost', 'emptied', 'named', 'doubled', 'swapped') }),
) as fc.Arbitrary<Damage>;

const HEADER = '{"version":1,"heads":[\n';
const FOOTER = '\n]}';

/** A head cache's entries as text, changed, and kept again as the page keeps it (its whole-file check sound). */
async function withEntries(stored: string | undefined, change: (entries: string[]) => string[]): Promise<string> {
  let text = HEADER + FOOTER;
  try {
    if (stored !== undefined) text = await unpackCacheText(stored);
  } catch {
    // Damaged already: changed from nothing.
  }
  const body = text.startsWith(HEADER) && text.endsWith(FOOTER) ? text.slice(HEADER.length, -FOOTER.length) : '';
  const entries = body === '' ? [] : body.split(',\n');
  return joined(await packCacheText(HEADER + change(entries).join(',\n') + FOOTER));
}

/** Bytes of a stored file changed in place: a packed file's bytes, else its text's characters. */
function changeBytes(stored: string, change: (bytes: Uint8Array) => void): string {
  if (stored.startsWith('H4sI')) {
    const bytes = Uint8Array.from(Buffer.from(stored, 'base64'));
    change(bytes);
    return Buffer.from(bytes).toString('base64');
  }
  const bytes = Uint8Array.from(Buffer.from(stored, 'utf8'));
  change(bytes);
  return Buffer.from(bytes).toString('utf8');
}

async function damaged(
  clean: ReadonlyMap<string, string>,
  foreign: ReadonlyMap<string, string>,
  damages: readonly Damage[],
): Promise<Map<string, string>> {
  const cache = new Map(clean);
  const names = [...clean.keys()].sort();
  for (const d of damages) {
    if (d.kind === 'list') {
      const list = JSON.parse((clean.get(INDEX_FILE) ?? '{}').split('\n#')[0] as string) as {
        segments?: { number: number; generation: number }[];
      };
      const segments = list.segments ?? [];
      const numbers = Array.from({ length: 100_000 }, (_, n) => n);
      const tampered = {
        lost: undefined,
        emptied: { ...list, emptied: numbers },
        named: { ...list, segments: [...segments, ...numbers.map((number) => ({ number, generation: 1 }))] },
        doubled: { ...list, segments: [...segments, ...segments] },
        swapped: {
          ...list,
          segments: segments.map((s, i) => ({ ...s, generation: segments[(i + 1) % segments.length]?.generation })),
        },
      }[d.how];
      if (tampered === undefined) cache.delete(INDEX_FILE);
      // A list that holds together as a file (its check sound), naming what it should not.
      else cache.set(INDEX_FILE, checked(JSON.stringify(tampered)));
      continue;
    }
    if ('heads' in d) {
      const name = d.heads ? HEADS_CACHE_FILE : RECENT_HEADS_FILE;
      const others = await withEntries(foreign.get(name), (entries) => entries);
      const otherEntries = (await unpackCacheText(others)).slice(HEADER.length, -FOOTER.length).split(',\n');
      cache.set(
        name,
        await withEntries(cache.get(name), (entries) => {
          const at = Math.floor(d.at * entries.length);
          if (d.kind === 'double') return [...entries.slice(0, at + 1), ...entries.slice(at)];
          if (d.kind === 'foreignEntries') return [...entries, ...otherEntries.slice(0, 50)];
          // An entry of the right form whose call the page cannot take: its title (the call's members are
          // in name order, so its last) a number.
          return entries.map((entry, i) =>
            i === at ? entry.replace(/"title":"(?:[^"\\]|\\.)*"(?!.*"title":)/, '"title":1595') : entry,
          );
        }),
      );
      continue;
    }
    const name = names[d.file % names.length] as string;
    const stored = cache.get(name) ?? '';
    if (!('value' in d)) {
      const other = foreign.get(name);
      if (d.kind === 'empty') cache.set(name, '');
      else if (d.kind === 'foreign' && other !== undefined) cache.set(name, other);
      else cache.delete(name);
    } else if (d.kind === 'cut') cache.set(name, stored.slice(0, Math.floor(d.at * stored.length)));
    else {
      cache.set(
        name,
        changeBytes(stored, (bytes) => {
          if (bytes.length === 0) return;
          const at = Math.floor(d.at * bytes.length);
          if (d.kind === 'flip') bytes[at] = (bytes[at] as number) ^ (1 << (d.value % 8));
          else if (d.kind === 'byte') bytes[at] = d.value;
          // The trailer: a packed file's check sum and size, a plain file's last characters.
          else
            for (let i = Math.max(0, bytes.length - 8); i < bytes.length; i += 1)
              bytes[i] = (bytes[i] as number) ^ d.value;
        }),
      );
    }
  }
  return cache;
}

describe('a cache only costs time', () => {
  // The calls as their files hold them (times to the second, as written).
  const records = randomCalls(78, CALLS, ids, 12).map((record) => parseCallFile(serializeCall(record)));
  const truth = new Map(records.map((record) => [record.id, headText(callHead(record))]));
  // The data folder outlives every start, with the times its files were written at.
  const data = dataFolder(records, 60_000);
  let clean: Map<string, string>;
  let foreign: Map<string, string>;
  let cleanWork: CacheWork;

  beforeAll(async () => {
    ({ cache: clean, work: cleanWork } = await writtenCache(data));
    // Another data folder's (or account's) library: the same call names, other calls, other files.
    ({ cache: foreign } = await writtenCache(dataFolder(randomCalls(1078, CALLS, ids, 12), 120_000)));
  }, 300_000);

  /** What the start shows and answers, against what the files hold; every problem found, none when sound. */
  async function problems(data: MemoryFiles, cache: Map<string, string>, viaProgram: boolean): Promise<string[]> {
    const found: string[] = [];
    const before = new Map(data.files);
    const loggedBefore = data.log.length;
    const { library, shown, chat, index, work } = await start(data, cache, viaProgram);
    // Every list the views were shown, and the last one whole.
    for (const list of shown) {
      for (const head of list)
        if (truth.get(head.id) !== headText(head)) found.push(`listed ${head.id} as no file holds it`);
    }
    const listed = library.calls.map((head) => head.id).sort();
    if (JSON.stringify(listed) !== JSON.stringify([...truth.keys()].sort()))
      found.push(`listed ${listed.length} of ${truth.size} calls`);
    // The files' calls in the list's order, which leaves the order of equal start times open.
    const place = new Map(library.calls.map((head, i) => [head.id, i]));
    const inOrder = [...records].sort((a, b) => (place.get(a.id) ?? Infinity) - (place.get(b.id) ?? Infinity));
    const finder = new QuickFind();
    for (const query of FINDS) {
      const got = finder.matchMeetings(query, library.calls, []);
      const expected = readingEveryCall(query, inOrder.map(callHead), []).meetings;
      if (JSON.stringify(got) !== JSON.stringify(expected)) found.push(`quick find answered otherwise for "${query}"`);
    }
    const plain = new CallSearch(inOrder, SEARCH_NOW);
    const answers = async (asked: CallSearchIndex) => {
      for (const question of QUESTIONS) {
        const got = (await asked.search(library.calls, question, SEARCH_NOW)).map((r) => r.chunk);
        const expected = plain.search(question).map((r) => r.chunk);
        if (JSON.stringify(got) !== JSON.stringify(expected))
          found.push(`the chat answered otherwise for "${question}"`);
      }
    };
    await answers(chat);
    // Nothing outside the cache folder changed.
    if (data.log.length !== loggedBefore || [...before].some(([path, text]) => data.files.get(path) !== text)) {
      found.push('the data folder changed');
    }
    // Only the cache's own files, and work bounded by the library's, not by what the cache claimed.
    for (const name of work.writes) if (!CACHE_NAMES.test(name)) found.push(`wrote ${name}`);
    const most = 2 * (cleanWork.writes.length + cleanWork.reads) + 16;
    if (work.writes.length > most)
      found.push(`wrote ${work.writes.length} files (a whole rebuild: ${cleanWork.writes.length})`);
    if (work.reads > most) found.push(`read ${work.reads} files`);
    if (work.written > 2 * cleanWork.written + 4096) found.push(`wrote ${work.written} characters`);
    // What was written back holds nothing damaged: the heads kept match their files, and the index kept
    // answers as the files do at the next start.
    for (const name of [HEADS_CACHE_FILE, RECENT_HEADS_FILE]) {
      const program = await programCache(cache.get(name), data);
      for (const head of await program.readCachedHeads(Infinity)) {
        const text = JSON.stringify(head.head);
        if (truth.get(head.name) !== text) found.push(`${name} keeps ${head.name} as no file holds it`);
      }
    }
    const next = index();
    await answers(next);
    return found;
  }

  it(`answers what the files hold whatever the cache folder holds (seed ${seed})`, async () => {
    console.log(`cache damage: seed ${seed}, ${runs} runs (NORVU_CACHE_SEED=${seed} replays)`);
    await fc.assert(
      fc.asyncProperty(fc.array(damage, { minLength: 1, maxLength: 3 }), fc.boolean(), async (damages, viaProgram) => {
        const cache = await damaged(clean, foreign, damages);
        expect(await problems(data, cache, viaProgram)).toEqual([]);
      }),
      { seed, numRuns: runs, endOnFailure: true, verbose: 2 },
    );
  }, 900_000);
});
