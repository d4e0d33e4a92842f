import { describe, expect, it } from 'vitest';
import { type CallLine, newCall } from '../record';
import { indexCall, TermIds } from './callTermIndex';
import {
  INDEX_FILE,
  KeptIndex,
  type Segment,
  SegmentWriter,
  segmentCallsFile,
  segmentShardFile,
  shardOf,
} from './keptIndex';
import { spreadPairs } from './packedList';

const START = new Date(Date.UTC(2025, 2, 5, 14));

/** A call of these lines (each a chunk of its own when long), with notes for a summary when given. */
function call(id: string, texts: string[], notes = '') {
  const lines: CallLine[] = texts.map((text, i) => ({
    speaker: 'them',
    text,
    at: new Date(START.getTime() + i * 1000),
  }));
  return newCall({ id, title: id, startedAt: START, lines, notes });
}

// A line of about 1,000 code points: a chunk of its own.
const filler = (word: string) => Array.from({ length: 500 }, () => word).join(' ');
const CALLS = [
  call('a', [`${filler('x')} price price price`, `${filler('y')} pilot price`], 'pricing notes'),
  call('b', [filler('y'), filler('z'), `${filler('w')} price price`]),
  call('c', []),
];

function cacheFolder() {
  const cache = new Map<string, string>();
  const files = {
    readCache: async (name: string) => cache.get(name),
    writeCache: async (name: string, text: string) => void cache.set(name, text),
  };
  return { cache, files };
}

/** Writes the calls as one segment, numbered 0, and lists it; answers the cache folder. */
async function written(records = CALLS) {
  const folder = cacheFolder();
  const ids = new TermIds();
  const writer = new SegmentWriter(ids);
  records.forEach((record, i) =>
    writer.add({
      id: record.id,
      stamp: { size: 10 * (i + 1), modifiedMs: i, changedMs: i },
      index: indexCall(record, ids),
    }),
  );
  const kept = KeptIndex.empty(folder.files);
  const made = await writer.write(folder.files, 0, 5, async () => {});
  await kept.replace([kept.segment(made!)], []);
  return { ...folder, ids, kept };
}

/** Each kept call's occurrences of the term, chunk by chunk. */
async function occurrencesOf(segment: Segment, term: string): Promise<number[][] | undefined> {
  const list = await segment.list(term);
  if (!list) return undefined;
  return segment.ids.map((_, slot) => {
    const chunks = (segment.tables.first[slot + 1] as number) - (segment.tables.first[slot] as number);
    const out = new Uint32Array(chunks);
    spreadPairs(list.bytes, list.at[slot] as number, list.counts[slot] as number, out, 1, 0);
    return [...out];
  });
}

describe('the kept index', () => {
  it('reads back what was written: calls by id and stamp, what they were made from, chunk tables and term lists', async () => {
    const { files } = await written();
    const index = await KeptIndex.read(files);
    const segment = index.segments[0] as Segment;
    expect(index.segments).toHaveLength(1);
    expect(
      ['a', 'b', 'c'].map((id, i) => index.find(id, { size: 10 * (i + 1), modifiedMs: i, changedMs: i })?.slot),
    ).toEqual([0, 1, 2]);
    expect(index.find('a', { size: 10, modifiedMs: 0, changedMs: 1 })).toBeUndefined();
    expect(index.find('d', { size: 10, modifiedMs: 0, changedMs: 0 })).toBeUndefined();
    expect(segment.prints).toEqual(CALLS.map((record) => indexCall(record, new TermIds()).prints));
    expect([...segment.tables.first]).toEqual([0, 3, 6, 6]);
    expect([...segment.tables.summary]).toEqual([1, 0, 0]);
    expect(await occurrencesOf(segment, 'price')).toEqual([[0, 3, 1], [0, 0, 2], []]);
    expect(await occurrencesOf(segment, 'pilot')).toEqual([[0, 0, 1], [0, 0, 0], []]);
    expect(await occurrencesOf(segment, 'budget')).toEqual([[0, 0, 0], [0, 0, 0], []]);
  });

  it('carries calls over into a new segment and leaves nothing of the others in the cache folder', async () => {
    const { cache, files, ids, kept } = await written();
    const old = kept.segments[0] as Segment;
    const writer = new SegmentWriter(ids);
    writer.carry(old, 1, 0);
    writer.carry(old, 2, 0);
    const added = call('d', ['pilot pilot']);
    writer.add({ id: 'd', stamp: { size: 1, modifiedMs: 1, changedMs: 1 }, index: indexCall(added, ids) });
    const [number] = kept.freeNumbers(1);
    expect(number).toBe(1);
    await kept.replace([kept.segment((await writer.write(files, 1, 6, async () => {}))!)], [old]);

    // The old segment's files are emptied: call a's id and words are gone.
    expect([...cache].filter(([name, text]) => name.startsWith('search-0-') && text !== '')).toEqual([]);
    expect([...cache.values()].some((text) => text.includes('"a"') || text.includes('pricing'))).toBe(false);
    const index = await KeptIndex.read(files);
    const segment = index.segments[0] as Segment;
    expect(segment.ids).toEqual(['b', 'c', 'd']);
    expect(index.latest('a')).toBeUndefined();
    expect(await occurrencesOf(segment, 'price')).toEqual([[0, 0, 2], [], [0]]);
    expect(await occurrencesOf(segment, 'pilot')).toEqual([[0, 0, 0], [], [2]]);
  });

  const callsFile = (edit: (lines: string[]) => void) => (cache: Map<string, string>) => {
    const lines = (cache.get(segmentCallsFile(0)) as string).split('\n');
    edit(lines);
    cache.set(segmentCallsFile(0), lines.join('\n'));
  };
  const head = (edit: (head: Record<string, unknown>) => void) =>
    callsFile((lines) => {
      const value = JSON.parse(lines[0] as string) as Record<string, unknown>;
      edit(value);
      lines[0] = JSON.stringify(value);
    });
  it.each<[string, (cache: Map<string, string>) => void]>([
    ['of an older version', head((h) => (h.version = 3))],
    ['of another generation', head((h) => (h.generation = 4))],
    ['with a stamp that is not a count', head((h) => ((h.calls as unknown[][])[0]![2] = 1.5))],
    ['with a call more than the tables hold', head((h) => (h.calls as unknown[]).push(['d', 1, 1, 1, 1, 1]))],
    ['with a chunk more than the tables hold', head((h) => (h.chunks = 7))],
    ['with chunk tables cut short', callsFile((lines) => (lines[1] = (lines[1] as string).slice(0, -4)))],
    ['with a line more', callsFile((lines) => lines.push('AAAA'))],
    ['emptied', (cache) => cache.set(segmentCallsFile(0), '')],
    ['with a list file that is not JSON', (cache) => cache.set(INDEX_FILE, 'nonsense')],
  ])('holds no segment whose calls file is %s', async (_name, spoil) => {
    const { cache, files } = await written();
    spoil(cache);
    expect((await KeptIndex.read(files)).segments).toEqual([]);
  });

  /** Spoils the shard of a term: `edit` gets its lines, and the term's line among them. */
  const shard = (term: string, edit: (lines: string[], line: number) => void) => (cache: Map<string, string>) => {
    const name = segmentShardFile(0, shardOf(term));
    const lines = (cache.get(name) as string).split('\n');
    edit(lines, 1 + (JSON.parse(lines[0] as string) as { terms: string[] }).terms.indexOf(term));
    cache.set(name, lines.join('\n'));
  };
  it.each<[string, string, (cache: Map<string, string>) => void]>([
    [
      'of another generation',
      'price',
      shard('price', (lines) => (lines[0] = (lines[0] as string).replace('"generation":5', '"generation":4'))),
    ],
    ['cut short', 'price', shard('price', (lines, at) => (lines[at] = (lines[at] as string).slice(0, -4)))],
    ['without its lines', 'price', shard('price', (lines) => lines.splice(1))],
    // Call a has three chunks.
    ['naming a chunk past its call', 'pilot', shard('pilot', (lines, at) => (lines[at] = btoa('\x00\x01\x04\x01')))],
  ])('has no list for a term whose shard is %s', async (_name, term, spoil) => {
    const { cache, files } = await written();
    spoil(cache);
    const segment = (await KeptIndex.read(files)).segments[0];
    expect(segment).toBeDefined();
    expect(await segment?.list(term)).toBeUndefined();
  });
});

describe('the kept index of a large segment', () => {
  const MANY = 3000;
  /** A segment of `MANY` calls (segment 0), in a cache folder; `breathe` is what its writer gives way with. */
  async function largeSegment(breathe: (cache: Map<string, string>) => Promise<void>) {
    const folder = cacheFolder();
    const ids = new TermIds();
    const writer = new SegmentWriter(ids);
    for (let i = 0; i < MANY; i += 1) {
      const record = call(`call-${i}`, [`pilot price ${i % 7 === 0 ? 'renewal' : 'budget'}`]);
      writer.add({ id: record.id, stamp: { size: i, modifiedMs: i }, index: indexCall(record, ids) });
    }
    const made = await writer.write(folder.files, 0, 5, () => breathe(folder.cache));
    return { ...folder, ids, made: made! };
  }

  it('writes its calls file giving way every thousand calls or so, and reads it back whole', async () => {
    // Turns taken after the last shard is written and before the calls file is: while that file is made.
    let turns = 0;
    const { files, made } = await largeSegment(async (cache) => {
      if (cache.has(segmentShardFile(0, 255)) && !cache.has(segmentCallsFile(0))) turns += 1;
    });
    expect(turns).toBeGreaterThanOrEqual(2 * Math.floor(MANY / 1024));
    const kept = KeptIndex.empty(files);
    await kept.replace([kept.segment(made)], []);
    const read = await KeptIndex.read(files);
    const segment = read.segments[0] as Segment;
    expect(segment.ids).toEqual(made.ids);
    expect(segment.tables).toEqual(made.tables);
    expect(read.find('call-2999', { size: 2999, modifiedMs: 2999 })?.slot).toBe(2999);
    expect((await occurrencesOf(segment, 'renewal'))?.filter((chunks) => chunks[0] === 1)).toHaveLength(
      Math.ceil(MANY / 7),
    );
  });

  it('keeps every call findable while it places a segment in turns', async () => {
    const { files, ids, made } = await largeSegment(async () => {});
    const kept = KeptIndex.empty(files);
    let turns = 0;
    const stamp = (i: number) => ({ size: i, modifiedMs: i });
    const missing = (): number =>
      Array.from({ length: MANY }, (_, i) => i).filter((i) => !kept.find(`call-${i}`, stamp(i))).length;
    await kept.replace([kept.segment(made)], [], async () => {
      turns += 1;
    });
    expect(turns).toBeGreaterThanOrEqual(2);
    expect(missing()).toBe(0);

    // Written again in place of itself: in each turn every call is still found, in the old segment or the new.
    const old = kept.segments[0] as Segment;
    const writer = new SegmentWriter(ids);
    for (let slot = 0; slot < MANY; slot += 1) writer.carry(old, slot, 0);
    const again = await writer.write(files, 1, 6, async () => {});
    const missingInTurns: number[] = [];
    await kept.replace([kept.segment(again!)], [old], async () => {
      missingInTurns.push(missing());
    });
    expect(missingInTurns.length).toBeGreaterThanOrEqual(2);
    expect(missingInTurns.every((count) => count === 0)).toBe(true);
    expect(kept.segments.map((segment) => segment.number)).toEqual([1]);
    expect(kept.find('call-0', stamp(0))?.segment.number).toBe(1);
  });
});
