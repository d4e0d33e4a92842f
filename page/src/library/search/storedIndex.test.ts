import { describe, expect, it } from 'vitest';
import { packPairs, spreadPairs } from './packedList';
import { type CallTerms, INDEX_CALLS_FILE, shardFile, shardOf, StoredIndex, StoredIndexWriter } from './storedIndex';

const CALLS: CallTerms[] = [
  {
    id: 'a',
    stamp: { size: 10, modifiedMs: 1 },
    summary: true,
    lengths: [70_000, 12],
    termCounts: [300, 2],
    terms: [
      ['price', packPairs([0, 3, 1, 1])],
      ['pilot', packPairs([1, 1])],
    ],
  },
  {
    id: 'b',
    stamp: { size: 20, modifiedMs: 2 },
    summary: false,
    lengths: [1200, 5, 9],
    termCounts: [150, 1, 2],
    terms: [['price', packPairs([2, 2])]],
  },
  { id: 'c', stamp: { size: 30, modifiedMs: 3 }, summary: false, lengths: [], termCounts: [], terms: [] },
];

async function written(): Promise<Map<string, string>> {
  const cache = new Map<string, string>();
  const writer = new StoredIndexWriter();
  CALLS.forEach((call) => writer.add(call));
  await writer.write(
    { readCache: async () => undefined, writeCache: async (n, t) => void cache.set(n, t) },
    5,
    async () => {},
  );
  return cache;
}

const filesOf = (cache: Map<string, string>) => ({
  readCache: async (name: string) => cache.get(name),
  writeCache: async () => {},
});

/** Each kept call's occurrences of the term, chunk by chunk. */
async function occurrencesOf(index: StoredIndex, term: string): Promise<number[][] | undefined> {
  const list = await index.list(term);
  if (!list) return undefined;
  return CALLS.map((call, slot) => {
    const out = new Uint32Array(call.lengths.length);
    spreadPairs(list.bytes, list.at[slot] as number, list.counts[slot] as number, out, 1, 0);
    return [...out];
  });
}

describe('the kept index', () => {
  it('reads back what was written: calls by id and stamp, chunk tables and term lists', async () => {
    const index = await StoredIndex.read(filesOf(await written()));
    if (!index) throw new Error('no index read');
    expect(index.generation).toBe(5);
    expect(CALLS.map((call) => index.slotOf(call.id, call.stamp))).toEqual([0, 1, 2]);
    expect(index.slotOf('a', { size: 10, modifiedMs: 2 })).toBe(-1);
    expect(index.slotOf('d', { size: 10, modifiedMs: 1 })).toBe(-1);
    expect(index.tables).toEqual({
      first: Uint32Array.of(0, 2, 5, 5),
      summary: Uint8Array.of(1, 0, 0),
      lengths: Uint32Array.of(70_000, 12, 1200, 5, 9),
      termCounts: Uint32Array.of(300, 2, 150, 1, 2),
    });
    expect(await occurrencesOf(index, 'price')).toEqual([[3, 1], [0, 0, 2], []]);
    expect(await occurrencesOf(index, 'pilot')).toEqual([[0, 1], [0, 0, 0], []]);
    expect(await occurrencesOf(index, 'budget')).toEqual([[0, 0], [0, 0, 0], []]);
  });

  const calls = (edit: (lines: string[]) => void) => (cache: Map<string, string>) => {
    const lines = (cache.get(INDEX_CALLS_FILE) as string).split('\n');
    edit(lines);
    cache.set(INDEX_CALLS_FILE, lines.join('\n'));
  };
  const head = (edit: (head: Record<string, unknown>) => void) =>
    calls((lines) => {
      const value = JSON.parse(lines[0] as string) as Record<string, unknown>;
      edit(value);
      lines[0] = JSON.stringify(value);
    });
  it.each<[string, (cache: Map<string, string>) => void]>([
    ['an older version', head((h) => (h.version = 2))],
    ['a call listed twice', head((h) => ((h.calls as unknown[][])[1]![0] = 'a'))],
    ['a stamp that is not a count', head((h) => ((h.calls as unknown[][])[0]![2] = 1.5))],
    ['a call more than the tables hold', head((h) => (h.calls as unknown[]).push(['d', 1, 1]))],
    ['a chunk more than the tables hold', head((h) => (h.chunks = 6))],
    ['chunk tables cut short', calls((lines) => (lines[1] = (lines[1] as string).slice(0, -4)))],
    ['chunk tables with more after them', calls((lines) => (lines[1] = `${lines[1]}AAAA`))],
    ['a line more', calls((lines) => lines.push('AAAA'))],
    ['no packed line', calls((lines) => lines.splice(1))],
  ])('reads as no index with %s', async (_name, spoil) => {
    const cache = await written();
    spoil(cache);
    expect(await StoredIndex.read(filesOf(cache))).toBeUndefined();
  });

  /** Spoils the shard of a term: `edit` gets its lines, and the term's line among them. */
  const shard = (term: string, edit: (lines: string[], line: number) => void) => (cache: Map<string, string>) => {
    const lines = (cache.get(shardFile(shardOf(term))) as string).split('\n');
    edit(lines, 1 + (JSON.parse(lines[0] as string) as { terms: string[] }).terms.indexOf(term));
    cache.set(shardFile(shardOf(term)), lines.join('\n'));
  };
  it.each<[string, string, (cache: Map<string, string>) => void]>([
    [
      'of another generation',
      'price',
      shard('price', (lines) => (lines[0] = (lines[0] as string).replace('"generation":5', '"generation":4'))),
    ],
    ['cut short', 'price', shard('price', (lines, at) => (lines[at] = (lines[at] as string).slice(0, -4)))],
    ['without its lines', 'price', shard('price', (lines) => lines.splice(1))],
    // Call 0 has two chunks.
    ['naming a chunk past its call', 'pilot', shard('pilot', (lines, at) => (lines[at] = btoa('\x00\x01\x02\x01')))],
  ])('has no list for a term whose shard is %s', async (_name, term, spoil) => {
    const cache = await written();
    spoil(cache);
    const index = await StoredIndex.read(filesOf(cache));
    expect(index).toBeDefined();
    expect(await index?.list(term)).toBeUndefined();
  });
});
