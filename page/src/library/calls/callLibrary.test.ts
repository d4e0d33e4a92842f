import { describe, expect, it, vi } from 'vitest';
import { callMarkdown } from './callMarkdown';
import { CALL_FILE_MOST, CallLibrary } from './callLibrary';
import { BEING_DELETED, INVALID_CALL_ID } from './callWrites';
import { callHead, type CallRecord, type JsonValue, newCall, summaryApartOf } from '../record';
import { parseCallFile, readCallRecord } from './readCallFile';
import { serializeCall } from './serializeCall';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { fixture } from './testing/fixture';
import { PARALLEL_READS } from './parallelWork';
import { LARGE_PAGES_FROM } from './callListingReads';
import { ListedCalls } from './listedCalls';

const DISK_FULL = 'No space left on device (os error 28)';

function record(id: string, minute: number, fields: Partial<CallRecord> = {}): CallRecord {
  return newCall({ id, title: `Call ${id}`, startedAt: new Date(Date.UTC(2025, 2, 5, 14, minute)), ...fields });
}

function disk(...records: CallRecord[]): MemoryFiles {
  const files = new MemoryFiles();
  // Every change lies well before the reads that follow it, so that the stamps read are kept.
  files.clockLagMs = 60_000;
  for (const r of records) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
  return files;
}

async function loaded(files: MemoryFiles): Promise<CallLibrary> {
  const library = new CallLibrary(files);
  await library.reload();
  return library;
}

const onDisk = (files: MemoryFiles, id: string): CallRecord | undefined => {
  const text = files.files.get(`calls/${id}/call.json`);
  return text === undefined ? undefined : parseCallFile(text);
};
const ids = (library: CallLibrary): string[] => library.calls.map((c) => c.id);

describe('reload', () => {
  it('lists readable calls newest first and leaves out everything else', async () => {
    const files = disk(record('old', 1), record('new', 30), record('mid', 10));
    files.files.set('calls/empty/call.json', '');
    files.files.set('calls/broken/call.json', '{"id":');
    files.files.set('calls/other/call.json', '{"id":"other"}');
    files.files.set('calls/no-file/transcript.md', '# x');
    files.files.set('calls/stray.json', '{}');
    // a folder whose file names another folder's id, and one whose name the store would split
    files.files.set('calls/impostor/call.json', serializeCall(record('elsewhere', 40)));
    files.files.set('calls/a\\b/call.json', serializeCall(record('a\\b', 50)));
    expect(ids(await loaded(files))).toEqual(['new', 'mid', 'old']);
  });

  it("lists each call's head and answers it whole exactly as its file reads at once", async () => {
    const full = fixture('full-call.input.json');
    const files = disk(record('plain', 1, { lines: [{ speaker: 'them', text: 'Hi', at: new Date(0) }] }));
    files.files.set('calls/2025-03-05-193709-acme-discovery-call/call.json', full);
    const library = await loaded(files);
    const atOnce = (id: string): CallRecord =>
      readCallRecord(JSON.parse(files.files.get(`calls/${id}/call.json`) ?? '') as JsonValue);
    for (const call of library.calls) {
      expect(call).toStrictEqual(callHead(atOnce(call.id)));
      const whole = await library.record(call.id);
      expect(Object.keys(whole ?? {})).toEqual(Object.keys(atOnce(call.id)));
      expect(whole).toStrictEqual(atOnce(call.id));
    }
  });

  it('keeps the same list when nothing changed, and lists what changed, went or came', async () => {
    const files = disk(record('a', 1), record('b', 2), record('c', 3));
    const library = await loaded(files);
    const first = library.calls;
    await library.reload();
    expect(library.calls).toBe(first);
    files.files.set('calls/a/call.json', serializeCall(record('a', 1, { title: 'Edited by hand' })));
    files.files.delete('calls/b/call.json');
    files.files.set('calls/d/call.json', serializeCall(record('d', 0)));
    await library.reload();
    expect(library.calls.map((c) => [c.id, c.title])).toEqual([
      ['c', 'Call c'],
      ['a', 'Edited by hand'],
      ['d', 'Call d'],
    ]);
    library.pendingCallID = () => 'c';
    await library.reload();
    expect(ids(library)).toEqual(['a', 'd']);
  });

  it.each([
    ['', undefined],
    [', the call the controller holds left out', 'k200'],
  ])('builds a large first list in order as it reads, whatever order the folders come in%s', async (_, held) => {
    // Folders named in the order of their calls' times, read from the end (the newest first), except the
    // last one read, the newest call.
    const summary = (i: number) => ({
      overview: '',
      keyPoints: [],
      decisions: [],
      followUps: [],
      generatedAt: new Date(0),
      actionItems: [{ id: `i${i}`, text: 'Do', done: i % 2 === 0 }],
    });
    const records = Array.from({ length: 300 }, (_, i) =>
      record(`k${String(i).padStart(3, '0')}`, i, i % 3 === 0 ? { summary: summary(i) } : {}),
    );
    (records[0] as CallRecord).startedAt = new Date(Date.UTC(2025, 2, 6));
    // Each read takes a turn of its own, so that the list is drawn between the steps it grows by.
    const files = disk(...records);
    const slowly = new Proxy(files, {
      get: (target, name) =>
        name === 'readText'
          ? async (path: string) => {
              await new Promise((resolve) => setTimeout(resolve, 0));
              return target.readText(path);
            }
          : Reflect.get(target, name, target),
    });
    const library = new CallLibrary(slowly);
    library.pendingCallID = () => held;
    const order = (list: { id: string; startedAt: Date }[]) =>
      [...list]
        .sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime() || (a.id < b.id ? -1 : 1))
        .map((r) => r.id);
    // Every list shown on the way is in order, without the call held, each of its calls is found, and its
    // open action items are counted as gathering them finds them.
    const steps: { count: number; inOrder: boolean; held: boolean; unfound: string[]; open: number }[] = [];
    library.subscribe(() => {
      const now = ids(library);
      if (steps.at(-1)?.count === now.length) return;
      const inOrder = now.join() === order(library.calls).join();
      const unfound = now.filter((id) => library.call(id)?.id !== id);
      const open =
        library.openActionItemCount() - library.calls.filter((c) => c.summary?.actionItems[0]?.done === false).length;
      steps.push({ count: now.length, inOrder, held: held !== undefined && now.includes(held), unfound, open });
    });
    await library.reload();
    expect(ids(library)).toEqual(order(records.filter((r) => r.id !== held)));
    expect(steps.length).toBeGreaterThan(2);
    for (const step of steps)
      expect(step).toEqual({ count: step.count, inOrder: true, held: false, unfound: [], open: 0 });
  });

  // As the program's reader answers a text it leaves for the page to judge.
  const byHeads = (files: MemoryFiles): MemoryFiles =>
    Object.assign(Object.create(files) as MemoryFiles, {
      readCallHeads: (paths: string[]) =>
        Promise.all(
          paths.map(async (path) => {
            const text = await files.readText(path);
            return text === undefined ? undefined : { text, stamp: { size: text.length, modifiedMs: 1 } };
          }),
        ),
    });

  it.each([
    ['whole', (files: MemoryFiles) => files],
    ['by heads', byHeads],
  ])('lists a call.json that starts with a byte-order mark as the call without it, read %s', async (_, reader) => {
    const lines = [{ speaker: 'them' as const, text: 'Hi', at: new Date(Date.UTC(2025, 2, 5, 14, 2, 5)) }];
    const text = serializeCall(record('b', 2, { lines, notes: 'Saved by another editor' }));
    const files = disk(record('a', 1));
    files.files.set('calls/b/call.json', `\uFEFF${text}`);
    const library = new CallLibrary(reader(files));
    await library.reload();
    expect(ids(library)).toEqual(['b', 'a']);
    expect(library.call('b')).toStrictEqual(callHead(readCallRecord(JSON.parse(text) as JsonValue)));
    expect(await library.record('b')).toStrictEqual(readCallRecord(JSON.parse(text) as JsonValue));
  });

  it("lists from the calls folder's folder names alone where the adapter gives them, never its whole listing", async () => {
    const files = disk(record('old', 1), record('new', 30), record('.hidden', 40));
    files.files.set('calls/no-file/transcript.md', '# x');
    const listDir = vi.spyOn(files, 'listDir');
    // As the program answers: every folder, a name that can hold no call among them.
    const listFolders = vi.fn(async () => Promise.resolve(['.hidden', 'new', 'no-file', 'old']));
    const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { listFolders }));
    await library.reload();
    expect(ids(library)).toEqual(['new', 'old']);
    expect(listFolders).toHaveBeenCalledWith('calls');
    expect(listDir).not.toHaveBeenCalled();
  });

  it.each([
    ['a large library', LARGE_PAGES_FROM, ['large', 'read', 'no longer']],
    ['a smaller one', LARGE_PAGES_FROM - 1, ['read']],
  ])('asks for large pages while the first list of %s is read, and never again', async (_, folders, expected) => {
    const files = disk(record('new', 30));
    const events: string[] = [];
    const names = ['new', ...Array.from({ length: folders - 1 }, (_, i) => `empty-${i}`)];
    const library = new CallLibrary(
      Object.assign(Object.create(files) as MemoryFiles, {
        listFolders: async () => Promise.resolve(names),
        readText: async (path: string) => {
          if (path.endsWith('call.json')) events.push('read');
          return files.readText(path);
        },
        growInLargePages: async (wanted: boolean) => {
          events.push(wanted ? 'large' : 'no longer');
          return Promise.resolve();
        },
      }),
    );
    await library.reload();
    await library.reload();
    await vi.waitFor(() => expect(events.filter((e) => e !== 'read')).toEqual(expected.filter((e) => e !== 'read')));
    expect(ids(library)).toEqual(['new']);
    expect(events.slice(0, expected.length)).toEqual(expected);
  });

  it("reads a large answer's heads a part at a time, running the timers that fall due meanwhile", async () => {
    // The first reads ask for 96 heads each (their sizes unknown), the next for the 1,024 short ones that follow.
    const calls = Array.from({ length: PARALLEL_READS * 96 + 1024 }, (_, i) =>
      record(`c${String(i).padStart(4, '0')}`, i),
    );
    const files = disk(...calls);
    const order: string[] = [];
    // The program's reader, each head as the value it holds: the large answer notes each head the page reads,
    // and a timer falls due as its first is read.
    const readCallHeads = async (paths: string[]) =>
      Promise.resolve(
        paths.map((path) => {
          const text = files.files.get(path) ?? '';
          const head = JSON.parse(text) as Record<string, unknown>;
          const id = head['id'];
          if (paths.length > 96)
            Object.defineProperty(head, 'id', {
              enumerable: true,
              get: () => {
                if (order.length === 0) setTimeout(() => order.push('timer'), 0);
                if (order.at(-1) !== 'read') order.push('read');
                return id;
              },
            });
          return { head, stamp: { size: text.length, modifiedMs: 1 } };
        }),
      );
    const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { readCallHeads }));
    await library.reload();
    expect(library.calls).toHaveLength(calls.length);
    expect(order).toEqual(['read', 'timer', 'read']);
  });

  it('lists heads whose summaries came apart without reading one, counts their open items all the same, then reads them', async () => {
    const item = (id: string, done: boolean) => ({ id, text: `Item ${id}`, done });
    const summary = (...items: ReturnType<typeof item>[]) => ({
      overview: 'Zoë ☕ 𝄞',
      keyPoints: [],
      decisions: [],
      actionItems: items,
      followUps: [],
      generatedAt: new Date(Date.UTC(2025, 2, 5)),
    });
    const files = disk(
      record('a', 1, { summary: summary(item('a1', false), item('a2', true), item('a3', false)) }),
      record('b', 2, { summary: summary(item('b1', true)) }),
      record('c', 3),
    );
    files.files.set('calls/2025-03-05-193709-acme-discovery-call/call.json', fixture('full-call.input.json'));
    // As the program sends them: each head without its summary, the summaries' texts one after the other.
    const readCallHeads = async (paths: string[]) => {
      const texts: string[] = [];
      let length = 0;
      const read = paths.map((path) => {
        const { summary: own, ...head } = JSON.parse(files.files.get(path) ?? '{}') as Record<string, JsonValue>;
        if (own === undefined) return { head };
        const text = JSON.stringify(own);
        const items = (own as { actionItems: JsonValue[] }).actionItems.filter(
          (i) => typeof i === 'object' && i !== null,
        );
        texts.push(text);
        length += text.length;
        return {
          head,
          at: length - text.length,
          to: length,
          openItems: items.filter((i) => (i as { done?: JsonValue }).done !== true).length,
        };
      });
      const text = texts.join('');
      return Promise.resolve(
        read.map(({ head, at, to, openItems }) => ({
          head,
          stamp: { size: 1, modifiedMs: 1 },
          ...(at === undefined ? {} : { summary: { text, from: at, to: to ?? 0, openItems: openItems ?? 0 } }),
        })),
      );
    };
    const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { readCallHeads }));
    await library.reload();
    const unread = library.calls.filter((head) => summaryApartOf(head)).map((head) => head.id);
    const open = library.openActionItemCount();
    const whole = await loaded(files);
    expect(unread).toEqual(['2025-03-05-193709-acme-discovery-call', 'b', 'a']);
    expect(open).toBe(whole.openActionItemCount());
    // Then read in the background, a slice at a time.
    await vi.waitFor(() => expect(library.calls.filter((head) => summaryApartOf(head))).toEqual([]));
    expect(library.calls).toStrictEqual(whole.calls);
    expect(library.openActionItems()).toStrictEqual(whole.openActionItems());
  });

  it.each([
    [8, 'a large library', LARGE_PAGES_FROM],
    [4, 'a smaller one', LARGE_PAGES_FROM - 1],
  ])('keeps %i large reads under way in %s, two at first, the next asked as one is read', async (under, _, folders) => {
    // The first reads ask for 96 heads each (their sizes unknown), then 1,024 at a time; the folders without
    // a call come last (the oldest).
    const calls = Array.from({ length: PARALLEL_READS * 96 + 20 * 1024 }, (_, i) =>
      record(`c${String(i).padStart(5, '0')}`, i),
    );
    const files = disk(...calls);
    const names = [
      ...Array.from({ length: folders - calls.length }, (_, i) => `a-empty-${i}`),
      ...calls.map((call) => call.id),
    ];
    // The program's reader, each answer given when the test says.
    const reads: { size: number; answer: () => void }[] = [];
    const readCallHeads = async (paths: string[]) =>
      new Promise<({ head: unknown; stamp: { size: number; modifiedMs: number } } | undefined)[]>((resolve) => {
        const answer = paths.map((path) => {
          const text = files.files.get(path);
          return text === undefined
            ? undefined
            : { head: JSON.parse(text) as unknown, stamp: { size: text.length, modifiedMs: 1 } };
        });
        reads.push({ size: paths.length, answer: () => resolve(answer) });
      });
    const listFolders = async () => Promise.resolve(names);
    const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { readCallHeads, listFolders }));
    let done = false;
    const reload = library.reload().then(() => (done = true));
    // How many reads were asked for once the page has nothing more to do meanwhile.
    const asked = async (count: number): Promise<number> => {
      await vi.waitFor(() => expect(reads.length).toBeGreaterThanOrEqual(count));
      await new Promise((resolve) => setTimeout(resolve, 20));
      return reads.length;
    };
    // The small first batches, answered at once.
    await asked(PARALLEL_READS);
    for (const read of reads) read.answer();
    const first = PARALLEL_READS;
    // Two large reads at first, not a burst of them; each one answered lets two more go (its own place and
    // one more) until `under` are under way, and from then on one.
    expect(await asked(first + 2)).toBe(first + 2);
    let answered = first;
    const underWay: number[] = [2];
    while (underWay.at(-1) !== under || underWay.length < under) {
      reads[answered++]?.answer();
      underWay.push((await asked(answered + Math.min(under, (underWay.at(-1) ?? 0) + 1))) - answered);
    }
    expect(underWay).toEqual([...Array.from({ length: under - 1 }, (_, i) => i + 2), under]);
    expect(reads.slice(first).map((read) => read.size)).toEqual(Array<number>(answered - first + under).fill(1024));
    // One read makes room for one more, whichever it is.
    const asks = reads.length;
    reads[asks - 2]?.answer();
    expect(await asked(asks + 1)).toBe(asks + 1);
    // The rest as it comes.
    while (!done) {
      for (const read of reads) read.answer();
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    await reload;
    expect(library.calls).toHaveLength(calls.length);
  });

  it('lets newly read calls join the list at most 8,192 at a time', async () => {
    // Past 2,731 listed calls three times as many is more than that: joined 16,384 at a time, working out the
    // joining calls' days, keys and places in the drawn list held the page 35–80 ms at 100,000 short calls.
    const calls = Array.from({ length: 24_000 }, (_, i) => record(`c${String(i).padStart(5, '0')}`, i));
    const grewBy = vi.spyOn(ListedCalls.prototype, 'grewBy');
    try {
      const library = new CallLibrary(byHeads(disk(...calls)));
      await library.reload();
      expect(library.calls).toHaveLength(calls.length);
      const joined = grewBy.mock.calls.map(([, added]) => added.length);
      expect(joined.reduce((sum, n) => sum + n, 0)).toBe(calls.length);
      expect(Math.max(...joined)).toBe(8192);
    } finally {
      grewBy.mockRestore();
    }
  });

  it('reads an unlistable folder as an empty library', async () => {
    const files = disk(record('a', 1));
    files.failOnce('listDir', 'calls', 'Permission denied (os error 13)');
    expect(ids(await loaded(files))).toEqual([]);
  });

  it('runs again when it overlapped a write, so neither stale data nor new calls are lost', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    files.files.set('calls/b/call.json', serializeCall(record('b', 2))); // e.g. pulled by the backup
    const read = files.hold('readText', 'calls/b/call.json');
    const reload = library.reload();
    await read.reached;
    await library.setTitle('a', 'Renamed');
    read.release(); // answers from before the edit
    await reload;
    expect(library.calls.map((c) => [c.id, c.title])).toEqual([
      ['b', 'Call b'],
      ['a', 'Renamed'],
    ]);
  });

  it('never brings back a call trashed while it read', async () => {
    const files = disk(record('a', 1), record('b', 2));
    const library = await loaded(files);
    const listing = files.hold('listDir', 'calls');
    const reload = library.reload();
    await listing.reached;
    const trash = library.trash('a');
    listing.release();
    await Promise.all([reload, trash]);
    expect(ids(library)).toEqual(['b']);
    await library.reload();
    expect(ids(library)).toEqual(['b']);
  });

  it('runs once more when asked while running, so a later change on disk is seen', async () => {
    const files = disk(record('a', 1));
    const library = new CallLibrary(files);
    const listing = files.hold('listDir', 'calls');
    const first = library.reload();
    await listing.reached;
    files.files.set('calls/b/call.json', serializeCall(record('b', 2)));
    const second = library.reload();
    listing.release();
    await Promise.all([first, second]);
    expect(ids(library)).toEqual(['b', 'a']);
  });
});

describe('a call file larger than any call', () => {
  it('is listed from its head but never read whole, for its page, the chat or an edit', async () => {
    const calls = [record('big', 2, { lines: [{ speaker: 'them', text: 'Hi', at: new Date(0) }] }), record('small', 1)];
    const files = disk(...calls);
    // The program's reader: each head with its file's size as on disk, the big one's far past a real call's.
    const readCallHeads = async (paths: string[]) =>
      paths.map((path) => {
        const text = files.files.get(path);
        const size = path.includes('big') ? CALL_FILE_MOST + 1 : (text ?? '').length;
        return text === undefined ? undefined : { text, stamp: { modifiedMs: 1, size } };
      });
    const library = new CallLibrary(Object.assign(Object.create(files) as MemoryFiles, { readCallHeads }));
    await library.reload();
    const read = vi.spyOn(files, 'readText');
    expect(ids(library)).toEqual(['big', 'small']);
    expect(library.tooLargeSize('big')).toBe(CALL_FILE_MOST + 1);
    expect(library.tooLargeSize('small')).toBeUndefined();
    expect(await library.record('big')).toBeUndefined();
    expect((await library.records(library.calls)).map((c) => c.id)).toEqual(['small']);
    await library.setNotes('big', 'typed');
    expect(read.mock.calls.map(([path]) => path)).toEqual(['calls/small/call.json']);
    expect(onDisk(files, 'big')?.notes).toBe('');
  });

  it('is judged as it is when read: one that grew past the bound since it was listed never comes in whole', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    const long = 'word '.repeat(CALL_FILE_MOST / 5);
    const grown = serializeCall(record('a', 1, { lines: [{ speaker: 'them', text: long, at: new Date(0) }] }));
    files.files.set('calls/a/call.json', grown);
    expect(await library.record('a')).toBeUndefined();
    expect(library.tooLargeSize('a')).toBe(new TextEncoder().encode(grown).length);
  });
});

describe('calls read whole for the background', () => {
  it('reads each file only when the pace it was given lets it', async () => {
    const calls = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'].map((id, i) => record(id, i));
    const files = disk(...calls);
    const library = await loaded(files);
    const read = vi.spyOn(files, 'readText');
    // A pace that holds every read until it is let go, as after a key until its frame is drawn.
    let letGo = () => {};
    const held = new Promise<void>((resolve) => (letGo = resolve));
    let paced = 0;
    const reading = library.records(library.calls, (work) => {
      paced += 1;
      return held.then(work);
    });
    await vi.waitFor(() => expect(paced).toBe(PARALLEL_READS));
    expect(read).not.toHaveBeenCalled();
    letGo();
    expect((await reading).map((c) => c.id)).toEqual(ids(library));
    expect(paced).toBe(calls.length);
    expect(read).toHaveBeenCalledTimes(calls.length);
  });
});

describe('edits', () => {
  it('writes quick edits in order, transcript.md before call.json, always in step', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    const writeText = files.writeText.bind(files);
    const mismatches: string[] = [];
    files.writeText = async (path, text) => {
      await writeText(path, text);
      if (path.endsWith('call.json')) {
        const md = files.files.get('calls/a/transcript.md');
        if (md !== callMarkdown(parseCallFile(text))) mismatches.push(path);
      }
    };
    await Promise.all([library.setTitle('a', '  New title '), library.setNotes('a', 'Some notes')]);
    expect(files.log).toEqual([
      'write calls/a/transcript.md',
      'write calls/a/call.json',
      'write calls/a/transcript.md',
      'write calls/a/call.json',
    ]);
    expect(mismatches).toEqual([]);
    expect(onDisk(files, 'a')).toMatchObject({ title: 'New title', notes: 'Some notes' });
    expect(library.hasPendingEdits).toBe(false);
  });

  it('writes nothing for an unchanged or empty title', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    await library.setTitle('a', '   ');
    await library.setTitle('a', ' Call a ');
    await library.setNotes('a', '');
    expect(files.log).toEqual([]);
  });

  it('keeps a failed edit on screen until a retry or a later edit saves it', async () => {
    const files = disk(record('a', 1), record('b', 2));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/a/call.json', DISK_FULL);
    await library.setTitle('a', 'Edited');
    expect(library.call('a')?.title).toBe('Edited');
    expect(onDisk(files, 'a')?.title).toBe('Call a');
    expect(library.lastError).toBe(`Could not save the call: ${DISK_FULL}`);
    expect(library.errorOwner).toEqual({ kind: 'call-save', id: 'a' });
    expect(library.hasPendingEdits).toBe(true);

    // a reload shows the edit, not the older file
    await library.reload();
    expect(library.call('a')?.title).toBe('Edited');

    await library.retryFailedSaves();
    expect(onDisk(files, 'a')?.title).toBe('Edited');
    expect(library.lastError).toBeUndefined();
    expect(library.hasPendingEdits).toBe(false);
  });

  it('clears the failure with the next successful edit, which builds on the unsaved one', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/a/transcript.md', DISK_FULL);
    await library.setTitle('a', 'Edited');
    await library.setNotes('a', 'More');
    expect(onDisk(files, 'a')).toMatchObject({ title: 'Edited', notes: 'More' });
    expect(library.failedSaves.size).toBe(0);
    expect(library.lastError).toBeUndefined();
  });

  it('moves the banner to the next failed call when one is resolved', async () => {
    const files = disk(record('a', 1), record('b', 2));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/b/call.json', 'b failed');
    await library.setTitle('b', 'B');
    files.failOnce('writeText', 'calls/a/call.json', 'a failed');
    await library.setTitle('a', 'A');
    expect(library.lastError).toBe('Could not save the call: a failed');
    await library.setNotes('a', 'fixed');
    expect(library.lastError).toBe('Could not save the call: b failed');
    expect(library.errorOwner).toEqual({ kind: 'call-save', id: 'b' });
  });

  it('flushEdits retries, and fails with the banner text while an edit still cannot be saved', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/a/call.json', DISK_FULL);
    await library.setTitle('a', 'Edited');
    files.failOnce('writeText', 'calls/a/call.json', DISK_FULL);
    await expect(library.flushEdits()).rejects.toThrow(`Could not save the call: ${DISK_FULL}`);
    await expect(library.flushEdits()).resolves.toBeUndefined();
    expect(onDisk(files, 'a')?.title).toBe('Edited');
  });

  it('flushEdits waits for writes queued while it waits', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    const write = files.hold('writeText', 'calls/a/call.json');
    void library.setTitle('a', 'One');
    const flushing = library.flushEdits();
    await write.reached;
    void library.setNotes('a', 'Two');
    write.release();
    await flushing;
    expect(onDisk(files, 'a')).toMatchObject({ title: 'One', notes: 'Two' });
  });

  it('reports a failed notes write on the call page, keeping the file as it was', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/a/call.json', DISK_FULL);
    const written = await library.update('a', (r) => ({ ...r, notes: 'generated' }));
    expect(written).toBe(false);
    expect(library.errors.get('a')).toBe(`Could not save the notes: ${DISK_FULL}`);
    expect(library.failedSaves.size).toBe(0);
    expect(onDisk(files, 'a')?.notes).toBe('');
  });

  it('removes the folders key with the last folder and toggles action items', async () => {
    const summary = {
      overview: 'o',
      keyPoints: [],
      decisions: [],
      followUps: [],
      generatedAt: new Date(0),
      actionItems: [{ id: 'I1', text: 'Do', done: false }],
    };
    const files = disk(record('a', 1, { folders: ['F1'], summary }));
    const library = await loaded(files);
    expect(await library.setFolder('a', 'F1', true)).toBe(false);
    expect(await library.setFolder('a', 'F1', false)).toBe(true);
    expect(files.files.get('calls/a/call.json')).not.toContain('"folders"');
    expect(library.openActionItemCount()).toBe(1);
    await library.toggleActionItem('a', 'I1');
    expect(library.openActionItems()).toEqual([]);
    expect(library.openActionItemCount()).toBe(0);
    expect(onDisk(files, 'a')?.summary?.actionItems[0]?.done).toBe(true);
  });

  it('ticks an action item written by hand without an id, and writes the id it was shown with', async () => {
    const files = new MemoryFiles();
    const hand = {
      id: 'a',
      title: 'Written by hand',
      startedAt: '2025-03-05T14:00:00Z',
      summary: { actionItems: [{ text: 'Send the deck' }, 'not an item', { text: 'Book the demo', owner: 'me' }] },
    };
    files.files.set('calls/a/call.json', JSON.stringify(hand));
    const library = await loaded(files);
    const shown = library.openActionItems().map(({ item }) => item.id);
    expect((await library.record('a'))?.summary?.actionItems.map((i) => i.id)).toEqual(shown);
    await library.toggleActionItem('a', shown[1] ?? '');
    const written = onDisk(files, 'a')?.summary?.actionItems;
    expect(written?.map((i) => [i.id, i.done])).toEqual([
      [shown[0], false],
      [shown[1], true],
    ]);
  });

  it('counts open action items as the list grows, changes and shrinks', async () => {
    const withItems = (id: string, minute: number, ...done: boolean[]) =>
      record(id, minute, {
        summary: {
          overview: '',
          keyPoints: [],
          decisions: [],
          followUps: [],
          generatedAt: new Date(0),
          actionItems: done.map((isDone, i) => ({ id: `${id}${i}`, text: 'Do', done: isDone })),
        },
      });
    const library = await loaded(disk(withItems('a', 3, false), withItems('b', 2, false, true, false)));
    const fresh = () => library.openActionItems().length;
    expect(library.openActionItemCount()).toBe(3);
    library.publish(withItems('c', 1, false));
    expect(library.openActionItemCount()).toBe(4);
    library.publish(withItems('d', 4, false, false));
    expect([library.openActionItemCount(), fresh()]).toEqual([6, 6]);
    await library.toggleActionItem('c', 'c0');
    expect([library.openActionItemCount(), fresh()]).toEqual([5, 5]);
    await library.trash('b');
    expect([library.openActionItemCount(), fresh()]).toEqual([3, 3]);
  });
});

describe('the call the controller holds', () => {
  it('is not listed, not returned, and cannot be edited or trashed', async () => {
    const files = disk(record('a', 1), record('p', 2));
    const library = new CallLibrary(files);
    library.pendingCallID = () => 'p';
    await library.reload();
    expect(ids(library)).toEqual(['a']);
    expect(library.call('p')).toBeUndefined();
    expect(await library.update('p', (r) => ({ ...r, title: 'x' }), true)).toBe(false);
    await library.trash('p');
    expect(files.log).toEqual([]);

    library.pendingCallID = () => undefined;
    library.publish(record('p', 2));
    expect(library.call('p')?.title).toBe('Call p');
  });
});

describe('saving a new call', () => {
  it('writes a deep copy without listing it', async () => {
    const files = disk();
    const library = await loaded(files);
    const fresh = record('n', 5, { lines: [{ speaker: 'you', text: 'hi', at: new Date(0) }] });
    const saving = library.write(fresh);
    fresh.lines.push({ speaker: 'them', text: 'late', at: new Date(0) });
    expect((await saving).id).toBe('n');
    expect(onDisk(files, 'n')?.lines).toHaveLength(1);
    expect(library.calls).toEqual([]);
  });

  it('never replaces another call folder of the same id, and keeps its later saves together', async () => {
    const existing = record('x', 1, { notes: 'precious' });
    const files = disk(existing);
    files.dirs.add('calls/x-2'); // an unreadable folder is still taken
    const library = await loaded(files);
    const fresh = record('x', 1, { title: 'Fresh' });

    library.pendingCallID = () => 'x';
    files.failOnce('writeText', 'calls/x-3/transcript.md', DISK_FULL);
    await expect(library.write(fresh)).rejects.toBe(DISK_FULL);
    expect(library.call('x')?.notes).toBe('precious'); // the other call stays visible

    const saved = await library.write({ ...fresh, notes: 'typed later' });
    expect(saved.id).toBe('x-3');
    library.pendingCallID = () => undefined;
    library.publish({ ...fresh, notes: 'typed later' });

    expect(onDisk(files, 'x')?.notes).toBe('precious');
    expect(onDisk(files, 'x-3')).toMatchObject({ id: 'x-3', title: 'Fresh', notes: 'typed later' });
    expect(library.call('x')?.notes).toBe('precious');
    expect(library.call('x-3')?.title).toBe('Fresh');
    await library.reload();
    expect(ids(library)).toEqual(['x', 'x-3']);
  });

  it('gives another new call asking for the same id a folder of its own once the first is published', async () => {
    const files = disk(record('x', 1, { notes: 'precious' }));
    const library = await loaded(files);
    const first = await library.write(record('x', 1, { title: 'Left unsaved' }));
    library.publish(first);
    const second = await library.write(record('x', 1, { title: 'Also left unsaved' }));
    expect([first.id, second.id]).toEqual(['x-2', 'x-3']);
    expect([onDisk(files, 'x')?.notes, onDisk(files, 'x-2')?.title]).toEqual(['precious', 'Left unsaved']);
  });

  it('refuses an id that is not one plain folder name', async () => {
    const files = disk();
    const library = await loaded(files);
    for (const id of ['../x', 'a/b', '.hidden', 'C:x', '']) {
      await expect(library.write(record(id, 1))).rejects.toThrow(INVALID_CALL_ID);
    }
    await library.trash('../calls');
    expect(files.log).toEqual([]);
  });

  it('fails the save when the calls folder cannot be listed', async () => {
    const files = disk();
    const library = await loaded(files);
    files.failOnce('listDir', 'calls', 'Permission denied (os error 13)');
    await expect(library.write(record('n', 1))).rejects.toBe('Permission denied (os error 13)');
    expect(files.log).toEqual([]);
  });
});

describe('trash', () => {
  it('waits for running writes, refuses writes meanwhile, then drops the call', async () => {
    const files = disk(record('a', 1), record('b', 2));
    const library = await loaded(files);
    const write = files.hold('writeText', 'calls/a/call.json');
    const edit = library.setNotes('a', 'last words');
    await write.reached;
    const trash = library.trash('a');
    expect(library.call('a')).toBeUndefined();
    expect(await library.update('a', (r) => ({ ...r, title: 'no' }), true)).toBe(false);
    expect(await library.update('a', (r) => ({ ...r, notes: 'no' }))).toBe(false);
    expect(library.errors.get('a')).toBe(`Could not save the notes: ${BEING_DELETED}`);
    write.release();
    await Promise.all([edit, trash]);
    expect(files.log).toEqual(['write calls/a/transcript.md', 'write calls/a/call.json', 'trash calls/a']);
    expect(ids(library)).toEqual(['b']);
    expect(library.errors.has('a')).toBe(false);
    expect(files.files.has('calls/a/call.json')).toBe(false);
  });

  it('lists the call again when the move fails, with its unsaved edit', async () => {
    const files = disk(record('a', 1));
    const library = await loaded(files);
    files.failOnce('writeText', 'calls/a/call.json', DISK_FULL);
    await library.setTitle('a', 'Unsaved');
    files.failOnce('trash', 'calls/a', 'Device or resource busy (os error 16)');
    await library.trash('a');
    expect(library.call('a')?.title).toBe('Unsaved');
    expect(library.lastError).toBe('Could not move the call to the trash: Device or resource busy (os error 16)');
    expect(library.errorOwner).toEqual({ kind: 'trash', id: 'a' });
    expect(library.deleting.size).toBe(0);
  });
});
