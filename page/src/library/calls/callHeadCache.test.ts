import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import type { FileStatEntry } from '../../foundation/records';
import {
  HEADS_CACHE_FILE,
  headCachePieces,
  headCacheText,
  parseHeadCache,
  RECENT_HEADS,
  RECENT_HEADS_FILE,
  type StampedHead,
} from './callHeadCache';
import { callHead, type CallHead, type CallRecord, newCall } from '../record';
import type { CallFiles } from './callFiles';
import { HEAD_CACHE_AFTER_TRASH_MS, HeadCacheFiles } from './callHeadCacheFiles';
import { CallLibrary } from './callLibrary';
import { ListedCalls } from './listedCalls';
import { serializeCall } from './serializeCall';

function record(id: string, minute: number, title = `Call ${id}`): CallRecord {
  return newCall({
    id,
    title,
    startedAt: new Date(Date.UTC(2025, 2, 5, 14, minute)),
    lines: [{ speaker: 'them', text: `Hello from ${id}`, at: new Date(Date.UTC(2025, 2, 5, 14, minute, 5)) }],
  });
}

const CACHE_WRITTEN = { timeout: 30_000 };
/** Time for a test over a library of thousands of calls on a busy machine. */
const LARGE_LIBRARY_TEST = 60_000;

/** A data folder and a cache folder that outlive each library, as the disk outlives the program. */
function machine(...records: CallRecord[]) {
  const files = new MemoryFiles();
  // Every change lies well before the next start's reads, as it does when the program is started again.
  files.clockLagMs = 60_000;
  for (const r of records) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
  const cache = new Map<string, string>();
  const gates = new Map<string, Promise<void>>();
  /** Holds reads of a cache file until released. */
  const hold = (name: string) => {
    let release = () => {};
    gates.set(name, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      gates.delete(name);
      release();
    };
  };
  const disk = Object.assign(Object.create(files) as MemoryFiles, {
    readCache: async (name: string) => {
      await gates.get(name);
      return cache.get(name);
    },
    writeCache: async (name: string, text: string | readonly string[]) => {
      cache.set(name, typeof text === 'string' ? text : text.join(''));
    },
  });
  /** Starts the program: a new library begins reading the calls. */
  const open = () => {
    const read = vi.spyOn(files, 'readText');
    const library = new CallLibrary(disk);
    const loaded = (async () => {
      await library.reload();
      // Writing the cache of a few thousand calls takes longer than waitFor's second on a busy machine.
      await vi.waitFor(() => expect(cache.has(HEADS_CACHE_FILE)).toBe(true), CACHE_WRITTEN);
      const paths = read.mock.calls.map(([path]) => path).sort();
      read.mockRestore();
      return paths;
    })();
    return { library, loaded };
  };
  /** Starts the program and waits for its list; answers it and which call files it read. */
  const start = async () => {
    const { library, loaded } = open();
    return { library, read: await loaded };
  };
  return { files, cache, hold, open, start };
}

const titles = (library: CallLibrary) => library.calls.map((c) => [c.id, c.title]);

describe('the cache of call heads', () => {
  it('makes a later start read no call file, with the same list and whole calls as a cold start', async () => {
    const { files, start } = machine(record('a', 1), record('b', 2));
    const cold = await start();
    expect(cold.read).toEqual(['calls/a/call.json', 'calls/b/call.json']);
    const warm = await start();
    expect(warm.read).toEqual([]);
    expect(warm.library.calls).toStrictEqual(cold.library.calls);
    expect(await warm.library.record('a')).toStrictEqual(await cold.library.record('a'));
    expect(files.paths().filter((path) => !path.startsWith('calls/'))).toEqual([]);
  });

  it.each([
    [
      'a file edited by hand to the same length',
      (files: MemoryFiles) => files.files.set('calls/a/call.json', serializeCall(record('a', 1, 'Call A'))),
      [
        ['b', 'Call b'],
        ['a', 'Call A'],
      ],
      ['calls/a/call.json'],
    ],
    [
      'a file written by the backup',
      (files: MemoryFiles) => files.writeText('calls/b/call.json', serializeCall(record('b', 2, 'Pulled from backup'))),
      [
        ['b', 'Pulled from backup'],
        ['a', 'Call a'],
      ],
      ['calls/b/call.json'],
    ],
    [
      'a call added by another copy',
      (files: MemoryFiles) => files.writeText('calls/c/call.json', serializeCall(record('c', 3))),
      [
        ['c', 'Call c'],
        ['b', 'Call b'],
        ['a', 'Call a'],
      ],
      ['calls/c/call.json'],
    ],
    [
      'a file edited in place to the same length, its modification time put back',
      async (files: MemoryFiles) => {
        const [before] = await files.stat(['calls/a/call.json']);
        files.files.set('calls/a/call.json', serializeCall(record('a', 1, 'Call A')));
        files.setModified('calls/a/call.json', before?.modifiedMs ?? 0);
      },
      [
        ['b', 'Call b'],
        ['a', 'Call A'],
      ],
      ['calls/a/call.json'],
    ],
    ['a call folder deleted', (files: MemoryFiles) => files.trash('calls/a'), [['b', 'Call b']], []],
    [
      'a file that became unreadable',
      (files: MemoryFiles) => files.files.set('calls/a/call.json', '{"id":'),
      [['b', 'Call b']],
      ['calls/a/call.json'],
    ],
  ] as const)('reads again only what changed while closed: %s', async (_name, change, listed, read) => {
    const { files, start } = machine(record('a', 1), record('b', 2));
    await start();
    await change(files);
    const later = await start();
    expect(titles(later.library)).toEqual(listed);
    expect(later.read).toEqual(read);
    // The whole call agrees with its head.
    for (const head of later.library.calls) expect(callHead((await later.library.record(head.id))!)).toEqual(head);
  });

  it('reads again at the next start a file read within a step of the folder clock after its last change', async () => {
    const { files, start } = machine(record('a', 1), record('b', 2));
    // A folder whose times step by 2 s, its clock set so that a step begins now: an edit in the same step as
    // the read leaves the stamp as it was.
    files.clockStepMs = 2000;
    files.clockLagMs = Date.now() % 2000;
    files.files.set('calls/a/call.json', serializeCall(record('a', 1, 'Call 1')));
    const first = await start();
    expect(titles(first.library)).toContainEqual(['a', 'Call 1']);
    files.files.set('calls/a/call.json', serializeCall(record('a', 1, 'Call 2')));
    const later = await start();
    expect(titles(later.library)).toContainEqual(['a', 'Call 2']);
    expect(later.read).toEqual(['calls/a/call.json']);
  });

  it('reads a file whose times lie ahead of the clock once, and keeps its head for the chat', async () => {
    const { files, start } = machine(record('a', 1), record('b', 2));
    // The folder's clock an hour ahead of the page's, as once the clock was put back after a write.
    files.clockLagMs = -3_600_000;
    files.files.set('calls/a/call.json', serializeCall(record('a', 1, 'Call 1')));
    await start();
    const later = await start();
    expect(titles(later.library)).toContainEqual(['a', 'Call 1']);
    expect(later.read).toEqual([]);
    expect(later.library.calls.every((head) => later.library.stampOf(head) !== undefined)).toBe(true);
  });

  it.each([
    ['not JSON', 'garbage'],
    ['cut short', (text: string) => text.slice(0, text.length / 2)],
    ['of another version', (text: string) => text.replace('"version":1', '"version":99')],
    ['with a head that is not a call', (text: string) => text.replace(/"title":"Call a"/, '"title":7')],
    ['with a bad stamp', (text: string) => text.replace('"size":', '"size":-')],
  ] as const)('costs a read of the files, never a wrong list, when the cache is %s', async (_name, spoil) => {
    const { cache, start } = machine(record('a', 1), record('b', 2));
    await start();
    const text = cache.get(HEADS_CACHE_FILE) ?? '';
    cache.set(HEADS_CACHE_FILE, typeof spoil === 'string' ? spoil : spoil(text));
    const later = await start();
    expect(titles(later.library)).toEqual([
      ['b', 'Call b'],
      ['a', 'Call a'],
    ]);
    expect(later.read.length).toBeGreaterThan(0);
  });

  it.each([
    ['in one line, as an older Norvu wrote it', (text: string) => text.replace(/\n/g, ''), []],
    ['with one head spoiled', (text: string) => text.replace(/"title":"Call a"/, '"title":7'), ['calls/a/call.json']],
  ] as const)('reads the cache %s, and only the calls it cannot vouch for', async (_name, change, read) => {
    const { cache, start } = machine(record('a', 1), record('b', 2));
    const cold = await start();
    cache.set(HEADS_CACHE_FILE, change(cache.get(HEADS_CACHE_FILE) ?? ''));
    const later = await start();
    expect(later.library.calls).toStrictEqual(cold.library.calls);
    expect(later.read).toEqual(read);
  });

  it('lists the cached calls before the changed ones are read, with the progress of the reading', async () => {
    const { files, open, start } = machine(record('a', 1), record('b', 2));
    await start();
    files.files.set('calls/c/call.json', serializeCall(record('c', 3)));
    const read = files.hold('readText', 'calls/c/call.json');
    const { library, loaded } = open();
    await read.reached;
    expect(titles(library).map(([id]) => id)).toEqual(['b', 'a']);
    expect(library.reading).toEqual({ done: 0, total: 1 });
    // What searches the list can say it searched only the calls read so far.
    expect(library.readSoFar).toEqual({ listed: 2, total: 3 });
    read.release();
    await loaded;
    expect(titles(library).map(([id]) => id)).toEqual(['c', 'b', 'a']);
    expect(library.reading).toBeUndefined();
    expect(library.readSoFar).toBeUndefined();
  });

  it('leaves a call moved to the trash out of the cache a minute later', async () => {
    const { cache, start } = machine(record('a', 1), record('b', 2));
    // Listed first: the listing's turns are the page's timers.
    const { library } = await start();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const cached = () => [cache.get(HEADS_CACHE_FILE), cache.get(RECENT_HEADS_FILE)].join('\n');
      await library.trash('a');
      expect(cached()).toContain('"id":"a"');
      await vi.advanceTimersByTimeAsync(HEAD_CACHE_AFTER_TRASH_MS);
      await vi.waitFor(() => expect(cached()).not.toContain('"id":"a"'));
      expect(cached()).toContain('"id":"b"');
    } finally {
      vi.useRealTimers();
    }
  });

  it('writes the heads kept last once no question is being answered, and nothing while one is', async () => {
    // Kept and trashed heads, questions begun and answered, in any order: a write held back is never lost,
    // nor overtaken by an older one, and none is begun while a question is being answered.
    const pool = Array.from({ length: 6 }, (_, i) => callHead(record(`h${i}`, i)));
    const step = fc.oneof(
      fc.record({ keep: fc.uniqueArray(fc.integer({ min: 0, max: 5 })), size: fc.nat(9) }),
      // A listing that found the heads as the cache holds them.
      fc.record({ again: fc.constant(true) }),
      fc.record({ forget: fc.integer({ min: 0, max: 5 }) }),
      fc.record({ question: fc.boolean() }),
      fc.record({ wait: fc.constantFrom(0, HEAD_CACHE_AFTER_TRASH_MS) }),
    );
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await fc.assert(
        fc.asyncProperty(fc.array(step, { maxLength: 12 }), async (steps) => {
          const written: string[] = [];
          const writeCache = async (name: string, text: string | readonly string[]) => {
            if (asked > 0) throw new Error(`${name} written while a question is being answered`);
            if (name === HEADS_CACHE_FILE) written.push(typeof text === 'string' ? text : text.join(''));
          };
          const heads = new HeadCacheFiles({ writeCache } as unknown as CallFiles);
          let asked = 0;
          const answered: (() => void)[] = [];
          heads.giveWayTo = async () => {
            while (asked > 0) await new Promise<void>((resume) => answered.push(resume));
          };
          const answer = () => {
            asked -= 1;
            if (asked === 0) for (const resume of answered.splice(0)) resume();
          };
          let kept: Map<string, StampedHead> | undefined;
          let keptChanged = false;
          for (const s of steps) {
            if ('keep' in s) {
              const made = new Map<string, StampedHead>(
                s.keep.map((i) => [`h${i}`, { stamp: { size: s.size, modifiedMs: i }, head: pool[i] as CallHead }]),
              );
              heads.keep((kept = made), true);
              keptChanged = true;
            } else if ('again' in s) {
              if (kept) heads.keep((kept = new Map(kept)), false);
            } else if ('forget' in s) {
              if (kept?.has(`h${s.forget}`)) keptChanged = true;
              heads.forget(`h${s.forget}`);
            } else if ('question' in s) {
              if (s.question) asked += 1;
              else if (asked > 0) answer();
            } else await vi.advanceTimersByTimeAsync(s.wait);
          }
          while (asked > 0) answer();
          await vi.advanceTimersByTimeAsync(HEAD_CACHE_AFTER_TRASH_MS);
          await heads.written;
          if (keptChanged)
            expect(written.at(-1)).toBe(await headCacheText((kept as Map<string, StampedHead>).values()));
        }),
        // A failure prints its seed; NORVU_TEST_SEED replays it.
        { numRuns: 200, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
      );
    } finally {
      vi.useRealTimers();
    }
  });

  it('lists the newest calls whose files still match before the whole cache is read', async () => {
    const calls = Array.from({ length: RECENT_HEADS + 6 }, (_, i) => record(`c${String(i).padStart(2, '0')}`, i));
    const { files, cache, hold, open, start } = machine(...calls);
    await start();
    const newest = calls.length - 1;
    files.files.set(`calls/c${newest}/call.json`, serializeCall(record(`c${newest}`, newest, 'Edited by hand')));
    await files.trash(`calls/c${newest - 1}`);
    const release = hold(HEADS_CACHE_FILE);
    const { library, loaded } = open();
    // Every list shown on the way is newest first and holds each call once.
    const shown: string[][] = [];
    library.subscribe(() => shown.push(library.calls.map((c) => c.id)));
    await vi.waitFor(() => expect(library.calls.length).toBeGreaterThan(0));
    // Neither the edited call's old head nor the deleted call is ever listed.
    expect(library.calls.map((c) => c.id)).toEqual(
      calls
        .slice(calls.length - RECENT_HEADS, newest - 1)
        .map((c) => c.id)
        .reverse(),
    );
    release();
    await loaded;
    expect(titles(library)[0]).toEqual([`c${newest}`, 'Edited by hand']);
    expect(library.calls).toHaveLength(calls.length - 1);
    expect(shown.length).toBeGreaterThan(1);
    for (const ids of shown) {
      expect(new Set(ids).size).toBe(ids.length);
      expect(ids).toEqual([...ids].sort().reverse());
    }

    // A start that finds no file of the newest heads writes it, though nothing else changed.
    cache.delete(RECENT_HEADS_FILE);
    await start();
    await vi.waitFor(() => expect(cache.has(RECENT_HEADS_FILE)).toBe(true), CACHE_WRITTEN);
    expect((await parseHeadCache(cache.get(RECENT_HEADS_FILE))).size).toBe(RECENT_HEADS);
  });

  it(
    'lists a large cache a part at a time, each part drawn after the newer ones',
    async () => {
      const calls = Array.from({ length: 4096 + 40 }, (_, i) => record(`c${String(i).padStart(4, '0')}`, i));
      const { open, start } = machine(...calls);
      await start();
      const { library, loaded } = open();
      const shown: string[][] = [];
      library.subscribe(() => shown.push(library.calls.map((c) => c.id)));
      await loaded;
      const lengths = [...new Set(shown.map((ids) => ids.length))];
      expect(lengths).toContain(4096);
      expect(lengths.at(-1)).toBe(calls.length);
      for (const ids of shown) {
        expect(new Set(ids).size).toBe(ids.length);
        expect(ids).toEqual([...ids].sort().reverse());
      }
    },
    LARGE_LIBRARY_TEST,
  );

  it('writes each head in the call file form and reads it back unchanged', async () => {
    const head = callHead(record('a', 1));
    const parsed = await parseHeadCache(await headCacheText([{ stamp: { size: 10, modifiedMs: 20 }, head }]));
    expect(parsed.get('a')).toStrictEqual({ stamp: { size: 10, modifiedMs: 20 }, head });
    // In pieces, the same text.
    const heads = ['a', 'b', 'c'].map((id, i) => ({
      stamp: { size: i, modifiedMs: i },
      head: callHead(record(id, i)),
    }));
    const pieces = await headCachePieces(heads, 50);
    expect(pieces.length).toBeGreaterThan(2);
    expect(pieces.join('')).toBe(await headCacheText(heads));
  });

  it('reads a cache handed over in pieces cut anywhere as the whole text', async () => {
    const heads = ['a', 'b', 'c'].map((id, i) => ({
      stamp: { size: i, modifiedMs: i },
      head: callHead(record(id, i)),
    }));
    const text = await headCacheText(heads);
    const whole = [...(await parseHeadCache(text)).values()];
    expect(whole).toHaveLength(3);
    // Every cut into two pieces (within the header, a separator, an entry, the footer), and into three.
    for (let cut = 0; cut <= text.length; cut += 1) {
      const third = Math.min(text.length, cut + 17);
      for (const pieces of [
        [text.slice(0, cut), text.slice(cut)],
        [text.slice(0, cut), text.slice(cut, third), text.slice(third)],
      ])
        expect([...(await parseHeadCache(pieces)).values()], `cut at ${cut}`).toStrictEqual(whole);
    }
    expect((await parseHeadCache([])).size).toBe(0);
  });
});

describe('heads read in one call', () => {
  /**
   * The native reader's answer: each file's text with its lines and suggestions cut and the file's stamp,
   * nothing when missing.
   */
  const cutHeads = (files: MemoryFiles) => async (paths: string[]) => {
    const stamps = await files.stat(paths);
    return paths.map((path, i) => {
      const text = files.files.get(path);
      const stamp = stamps[i];
      return text === undefined || stamp === undefined
        ? undefined
        : { text: text.replace(/"(lines|suggestions)" : \[[^]*?\n {2}\]/g, '"$1" : []'), stamp };
    });
  };

  // As the program's reader answers: the heads it could check as JSON sent as values, the others as text.
  const headValues = (files: MemoryFiles) => async (paths: string[]) =>
    (await cutHeads(files)(paths)).map((entry) => {
      if (!entry) return undefined;
      try {
        return { head: JSON.parse(entry.text) as unknown, stamp: entry.stamp };
      } catch {
        return entry;
      }
    });

  it.each([
    ['answers', (files: MemoryFiles) => cutHeads(files), 0],
    ['answers with values', (files: MemoryFiles) => headValues(files), 0],
    ['fails', () => () => Promise.reject(new Error('gone')), 62],
  ] as const)(
    'give the list a whole read gives, and whole calls from their files, when the reader %s',
    async (_name, reader, wholeReads) => {
      const calls = Array.from({ length: 60 }, (_, i) => record(`c${String(i).padStart(2, '0')}`, i));
      const { files, start } = machine(...calls);
      files.files.set('calls/bad/call.json', '{"id":"bad",');
      files.files.set('calls/other/call.json', serializeCall(record('elsewhere', 70)));
      expect((await cutHeads(files)(['calls/c07/call.json']))[0]?.text).toContain('"lines" : [],');
      const whole = (await start()).library;
      const read = vi.spyOn(files, 'readText');
      const readCallHeads = vi.fn(reader(files));
      const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { readCallHeads }));
      await library.reload();
      expect(read).toHaveBeenCalledTimes(wholeReads);
      // Each file asked for once, in batches.
      const asked = readCallHeads.mock.calls.flatMap(([paths]) => paths);
      expect(asked.sort()).toEqual(files.paths().sort());
      expect(readCallHeads.mock.calls.length).toBeLessThan(5);
      expect(library.calls).toStrictEqual(whole.calls);
      expect(await library.record('c07')).toStrictEqual(await whole.record('c07'));
      expect((await library.record('c07'))?.lines).toHaveLength(1);
    },
  );

  it('keep each head under the stamp it was read with, so a start without the cache looks at no file first', async () => {
    const calls = Array.from({ length: 40 }, (_, i) => record(`c${String(i).padStart(2, '0')}`, i));
    const { files, start } = machine(...calls);
    const stat = vi.spyOn(files, 'stat');
    const readCallHeads = vi.spyOn(Object.assign(files, { readCallHeads: cutHeads(files) }), 'readCallHeads');
    const cold = await start();
    // Only the reader's own looks at the files.
    expect(stat.mock.calls.length).toBe(readCallHeads.mock.calls.length);
    expect(cold.library.calls).toHaveLength(40);
    readCallHeads.mockClear();
    const warm = await start();
    expect(readCallHeads).not.toHaveBeenCalled();
    expect(warm.read).toEqual([]);
    expect(warm.library.calls).toStrictEqual(cold.library.calls);
  });
});

describe('the head cache read by the program', () => {
  /**
   * A start where the program read the head cache: its heads come with the reads of their files, marked
   * cached, for the files in `held` (the program checked each is unchanged); `count` is how many it held.
   */
  async function startWith(held: (paths: string[]) => Set<string>, count: (paths: string[]) => number | undefined) {
    const calls = Array.from({ length: 40 }, (_, i) => record(`c${String(i).padStart(2, '0')}`, i));
    const files = new MemoryFiles();
    files.clockLagMs = 60_000;
    for (const r of calls) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
    const callPaths = files.paths();
    // A folder without a readable call is in neither the cache nor the list, and changes neither.
    files.files.set('calls/c99/notes.md', 'no call here');
    const kept = held(callPaths);
    const [newest] = await files.stat(['calls/c39/call.json']);
    const recent = await headCacheText([
      { stamp: newest ?? { size: 0, modifiedMs: 0 }, head: callHead(record('c39', 39)) },
    ]);
    const readCache = vi.fn(async (name: string) => (name === RECENT_HEADS_FILE ? recent : undefined));
    const asked: ('heads' | 'count')[] = [];
    const writeCache = vi.fn(async (_name: string, _text: string | readonly string[]) => {});
    const adapter = Object.assign(Object.create(files) as MemoryFiles, {
      readCache,
      writeCache,
      readCallHeads: async (paths: string[]) => {
        asked.push('heads');
        const stamps = await files.stat(paths);
        return paths.map((path, i) => {
          const text = files.files.get(path);
          const stamp = stamps[i];
          if (text === undefined || stamp === undefined) return undefined;
          return kept.has(path) ? { text, stamp, cached: true as const } : { text, stamp };
        });
      },
      cachedHeads: async () => {
        asked.push('count');
        return count(callPaths);
      },
    });
    const library = new CallLibrary(adapter);
    await library.reload();
    // Time for a write the list would start.
    await new Promise((resolve) => setTimeout(resolve, 50));
    const named = (mock: typeof readCache | typeof writeCache) =>
      mock.mock.calls.map(([name]) => name).filter((name) => name === HEADS_CACHE_FILE);
    return { library, readOwn: named(readCache).length, written: named(writeCache).length, asked };
  }

  it.each([
    ['held every call as it is', (paths: string[]) => new Set(paths), (paths: string[]) => paths.length, 0],
    ['lacked a call', (paths: string[]) => new Set(paths.slice(1)), (paths: string[]) => paths.length - 1, 1],
    ['held a call deleted since', (paths: string[]) => new Set(paths), (paths: string[]) => paths.length + 1, 1],
  ])(
    'lists its heads without reading a cache of its own, and writes the cache only when it %s',
    async (_n, held, count, writes) => {
      const { library, readOwn, written, asked } = await startWith(held, count);
      expect(library.calls).toHaveLength(40);
      expect(library.calls[0]?.id).toBe('c39');
      expect(readOwn).toBe(0);
      expect(written).toBe(writes);
      // The heads are asked for at once, not after the program has read its cache; how many it held, once
      // they are all read (the program lets go of the cache then).
      expect(asked.indexOf('count')).toBe(asked.length - 1);
    },
  );

  it('grows the list by the heads read once the newest were listed from their own file, as a first start does', async () => {
    // Joined any other way, each step merges the whole list again, which at 100,000 calls cost the page seconds.
    const grew = vi.spyOn(ListedCalls.prototype, 'grewBy');
    const { library } = await startWith(
      (paths) => new Set(paths),
      (paths) => paths.length,
    );
    const added = grew.mock.calls.reduce((count, [, heads]) => count + heads.length, 0);
    grew.mockRestore();
    expect(library.calls).toHaveLength(40);
    expect(added).toBe(40);
  });

  it(
    'asks for cached heads many at a time, however long their calls',
    async () => {
      // The program reads no file for a cached head: sized by their files, 10,000 long calls took 76 answers
      // instead of 18, each a round trip and a turn of the page.
      const calls = Array.from({ length: 3000 }, (_, i) => record(`c${String(i).padStart(4, '0')}`, i));
      const files = new MemoryFiles();
      files.clockLagMs = 60_000;
      for (const r of calls) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
      const readCallHeads = vi.fn(async (paths: string[]) => {
        const stamps = await files.stat(paths);
        return paths.map((path, i) => {
          const text = files.files.get(path) as string;
          const stamp = stamps[i] as FileStatEntry;
          // A 45-minute call's file, of which the head is a small part.
          return { head: JSON.parse(text) as unknown, stamp: { ...stamp, size: 200_000 }, cached: true as const };
        });
      });
      const library = new CallLibrary(
        Object.assign(Object.create(files) as MemoryFiles, {
          readCache: async () => undefined,
          writeCache: async () => {},
          readCallHeads,
          cachedHeads: async () => calls.length,
        }),
      );
      await library.reload();
      expect(library.calls).toHaveLength(calls.length);
      // The first reads go out before any answer tells what the files cost; then a batch is as large as any.
      expect(readCallHeads.mock.calls.length).toBeLessThan(15);
    },
    LARGE_LIBRARY_TEST,
  );

  it.each([
    ['before the first heads are answered', true],
    ['after the first heads are listed', false],
  ])(
    'asks for the first heads while the newest heads are still fetched, and lists those that come %s',
    async (_n, recentFirst) => {
      // Waiting for the newest heads' file put its fetch, and the drawing of its rows, before the first heads
      // were asked for: at 100,000 calls that made a start with the cache slower than one without.
      const calls = Array.from({ length: 40 }, (_, i) => record(`c${String(i).padStart(2, '0')}`, i));
      const files = new MemoryFiles();
      files.clockLagMs = 60_000;
      for (const r of calls) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
      const newest = calls.slice(-3).reverse();
      const stamps = await files.stat(newest.map((c) => `calls/${c.id}/call.json`));
      const recent = await headCacheText(
        newest.map((c, i) => ({ stamp: stamps[i] as FileStatEntry, head: callHead(c) })),
      );
      let releaseRecent = () => {};
      const recentHeld = new Promise<void>((resolve) => (releaseRecent = resolve));
      let releaseHeads = () => {};
      const headsHeld = new Promise<void>((resolve) => (releaseHeads = resolve));
      const readCallHeads = vi.fn(async (paths: string[]) => {
        await headsHeld;
        const now = await files.stat(paths);
        return paths.map((path, i) => ({
          text: files.files.get(path) as string,
          stamp: now[i] as FileStatEntry,
          cached: true as const,
        }));
      });
      const library = new CallLibrary(
        Object.assign(Object.create(files) as MemoryFiles, {
          readCache: async (name: string) => {
            if (name !== RECENT_HEADS_FILE) return undefined;
            await recentHeld;
            return recent;
          },
          writeCache: async () => {},
          readCallHeads,
          cachedHeads: async () => calls.length,
        }),
      );
      // Every list on the way, as it is changed (it is drawn a turn later): newest first, each call once.
      const shown: string[][] = [];
      library.subscribe(() => shown.push(library.calls.map((c) => c.id)));
      const grewBy = ListedCalls.prototype.grewBy;
      const grew = vi.spyOn(ListedCalls.prototype, 'grewBy').mockImplementation(function (this: ListedCalls, ...args) {
        shown.push(this.calls.map((c) => c.id));
        grewBy.apply(this, args);
      });
      const loaded = library.reload();
      await vi.waitFor(() => expect(readCallHeads).toHaveBeenCalled());
      if (recentFirst) {
        releaseRecent();
        await vi.waitFor(() => expect(library.calls.map((c) => c.id)).toEqual(newest.map((c) => c.id)));
        releaseHeads();
      } else {
        releaseHeads();
        await vi.waitFor(() => expect(library.calls).toHaveLength(calls.length));
        releaseRecent();
      }
      await loaded;
      grew.mockRestore();
      expect(library.calls.map((c) => c.id)).toEqual(calls.map((c) => c.id).reverse());
      for (const ids of shown) {
        expect(new Set(ids).size).toBe(ids.length);
        expect(ids).toEqual([...ids].sort().reverse());
      }
    },
  );

  it.each([
    ['held all but the oldest', 90, 1],
    ['held every call', 100, 0],
  ])(
    'lists the heads the program %s while the calls folder is still listed, then reads only the calls they leave out',
    async (_n, heldCount, writes) => {
      // Waiting for the listing (4 MB of names at 100,000 calls, parsed and compared) held the first heads back.
      const calls = Array.from({ length: 100 }, (_, i) => record(`c${String(i).padStart(3, '0')}`, i));
      const files = new MemoryFiles();
      files.clockLagMs = 60_000;
      for (const r of calls) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
      // The program hands out the newest first, a few at a time, each while its file is as it kept it.
      const held = calls.slice(calls.length - heldCount).reverse();
      const stamps = await files.stat(held.map((c) => `calls/${c.id}/call.json`));
      const pending = held.map((c, i) => ({
        name: c.id,
        head: JSON.parse(serializeCall({ ...c, lines: [] })) as unknown,
        stamp: stamps[i] as FileStatEntry,
      }));
      const readCachedHeads = vi.fn(async (most: number) => pending.splice(0, Math.min(most, 8)));
      const recent = await headCacheText([
        { stamp: stamps[0] as FileStatEntry, head: callHead(held[0] as CallRecord) },
      ]);
      let releaseListing = () => {};
      const listingHeld = new Promise<void>((resolve) => (releaseListing = resolve));
      const readCallHeads = vi.fn(async (paths: string[]) => {
        const now = await files.stat(paths);
        return paths.map((path, i) => ({ text: files.files.get(path) as string, stamp: now[i] as FileStatEntry }));
      });
      const writeCache = vi.fn(async (_name: string, _text: string | readonly string[]) => {});
      const library = new CallLibrary(
        Object.assign(Object.create(files) as MemoryFiles, {
          listDir: async (path: string) => {
            await listingHeld;
            return files.listDir(path);
          },
          readCache: async (name: string) => (name === RECENT_HEADS_FILE ? recent : undefined),
          writeCache,
          readCallHeads,
          readCachedHeads,
          cachedHeads: async () => held.length,
        }),
      );
      const loaded = library.reload();
      await vi.waitFor(() => expect(library.calls.length).toBeGreaterThanOrEqual(50));
      await vi.waitFor(() => expect(pending).toHaveLength(0));
      // Before the listing: the newest calls, in order.
      const before = library.calls.map((c) => c.id);
      expect(before).toEqual(held.map((c) => c.id).slice(0, before.length));
      expect(readCallHeads).not.toHaveBeenCalled();
      releaseListing();
      await loaded;
      expect(library.calls.map((c) => c.id)).toEqual(calls.map((c) => c.id).reverse());
      // Only the calls the program did not hold are read from their files.
      const read = readCallHeads.mock.calls.flatMap(([paths]) => paths);
      expect(read.sort()).toEqual(calls.slice(0, calls.length - heldCount).map((c) => `calls/${c.id}/call.json`));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(writeCache.mock.calls.filter(([name]) => name === HEADS_CACHE_FILE)).toHaveLength(writes);
    },
  );

  it("asks for the program's cached heads two answers at once from the first, not one as for files", async () => {
    // The cached heads cost the program no file read: asked one answer at first, the warm start took longer.
    const calls = Array.from({ length: 10 }, (_, i) => record(`c${String(i).padStart(3, '0')}`, i));
    const files = new MemoryFiles();
    files.clockLagMs = 60_000;
    for (const r of calls) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
    // Nothing held: each answer empty, the first ones given when the test says.
    let answer = () => {};
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const readCachedHeads = vi.fn(async (_most: number) => answered.then((): never[] => []));
    const library = new CallLibrary(
      Object.assign(Object.create(files) as MemoryFiles, {
        readCache: async () => undefined,
        readCallHeads: async (paths: string[]) => {
          const now = await files.stat(paths);
          return paths.map((path, i) => ({ text: files.files.get(path) as string, stamp: now[i] as FileStatEntry }));
        },
        readCachedHeads,
        cachedHeads: async () => calls.length,
      }),
    );
    const loaded = library.reload();
    await vi.waitFor(() => expect(readCachedHeads).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(readCachedHeads).toHaveBeenCalledTimes(2);
    answer();
    await loaded;
    expect(library.calls).toHaveLength(calls.length);
  });

  it('reads every call, and writes the cache, where the program found none it could read', async () => {
    const { library, readOwn, written } = await startWith(
      () => new Set(),
      () => undefined,
    );
    expect(library.calls).toHaveLength(40);
    expect(readOwn).toBe(0);
    expect(written).toBe(1);
  });
});
