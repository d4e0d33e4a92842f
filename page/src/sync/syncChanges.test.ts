// @vitest-environment node
// Building and packing the changes of a push within the push limits.
import { describe, expect, it } from 'vitest';
import type { JsonObject } from '../library/record';
import { splitCall, type SplitCall } from './callPieces';
import { textHash } from './hashing';
import { PushBatcher } from './pushBatcher';
import { callChanges, deletionChanges, fileChange, type CallChange, type PushItem } from './syncChanges';
import { newSyncState, recordCall, recordFile, type SyncState } from './syncState';
import { callRecord } from './testing/syncFixtures';

const T0 = Date.parse('2025-01-01T10:00:00Z');

/** A text whose JSON form is exactly `bytes` long. */
const bodyOf = (bytes: number) => 'x'.repeat(bytes - 2);

function scanned(record: JsonObject, key = 'c1'): { state: SyncState; split: SplitCall } {
  const state = newSyncState('a');
  const split = splitCall(record) as SplitCall;
  recordCall(state, key, T0, split);
  return { state, split };
}

function batches(items: PushItem[]): number[] {
  const batcher = new PushBatcher();
  const sizes: number[] = [];
  for (const item of items) {
    const full = batcher.add(item);
    if (full) sizes.push(full.length);
  }
  const last = batcher.take();
  if (last) sizes.push(last.length);
  expect(batcher.take()).toBeUndefined();
  return sizes;
}

function fileItems(count: number, bytes: number): PushItem[] {
  const state = newSyncState('a');
  return Array.from({ length: count }, (_, i) => {
    const path = `knowledge/Sales/f${i}.md`;
    const text = 'y'.repeat(bytes);
    recordFile(state, path, T0, text);
    return fileChange(path, state.files[path]!, text) as PushItem;
  });
}

describe('deletionChanges', () => {
  it('sends gone calls, then gone files with the time the deletion was noticed, and nothing else', () => {
    const state = newSyncState('a');
    recordFile(state, 'drafts.json', T0, '{}');
    state.files['drafts.json']!.gone = true;
    state.files['drafts.json']!.piece = { server: 'S', editedAt: '2025-01-03T00:00:00Z' };
    recordCall(state, 'c1', T0, splitCall(callRecord()));
    recordCall(state, 'c2', T0, splitCall(callRecord()));
    state.calls.c2!.gone = true;
    expect(deletionChanges(state).map(({ change, sent }) => [change, sent])).toEqual([
      [{ type: 'call', callKey: 'c2', deleted: true }, {}],
      [{ type: 'file', path: 'drafts.json', editedAt: '2025-01-03T00:00:00Z', deleted: true }, {}],
    ]);
  });
});

describe('PushBatcher', () => {
  it('sends 101 small changes as 100 and 1', () => {
    expect(batches(fileItems(101, 10))).toEqual([100, 1]);
  });

  it('sends three changes of 1,500,000 bytes as two and one', () => {
    const items = fileItems(3, 1);
    for (const item of items) item.bytes = 1_500_000;
    expect(batches(items)).toEqual([2, 1]);
  });

  it('sends an item larger than a push alone', () => {
    const items = fileItems(3, 1);
    items[1]!.bytes = 3_900_000;
    expect(batches(items)).toEqual([1, 1, 1]);
  });
});

describe('callChanges', () => {
  it('splits a new call of four parts of 950,000 bytes into two changes and two requests', () => {
    const body = bodyOf(950_000);
    const { state, split } = scanned(callRecord({ lines: body, notes: body, summary: body, suggestions: body }));
    const { out, tooBig } = callChanges('c1', state.calls.c1!, split);
    expect(tooBig).toEqual([]);
    const [first, second] = out.map((item) => item.change as CallChange);
    expect(out).toHaveLength(2);
    expect(first?.restore).toBe(true);
    expect(first?.meta).toEqual({ editedAt: '2025-01-01T10:00:00Z', ...split.meta });
    expect(Object.keys(first?.parts ?? {})).toEqual(['transcript', 'notes', 'summary']);
    expect(second).toEqual({
      type: 'call',
      callKey: 'c1',
      parts: { suggestions: { editedAt: '2025-01-01T10:00:00Z', body } },
    });
    expect(Object.keys(out[0]!.sent)).toEqual(['meta', 'transcript', 'notes', 'summary']);
    expect(out[1]!.sent).toEqual({ suggestions: state.calls.c1!.pieces.suggestions!.local });
    expect(out[0]!.bytes).toBe(new TextEncoder().encode(JSON.stringify(first)).length);
    expect(batches(out)).toEqual([1, 1]);
  });

  it('leaves a transcript of 1,000,001 bytes out and sends its siblings', () => {
    const { state, split } = scanned(callRecord({ lines: bodyOf(1_000_001) }));
    const { out, tooBig } = callChanges('c1', state.calls.c1!, split);
    expect(tooBig).toEqual(['transcript']);
    expect(out).toHaveLength(1);
    expect(Object.keys(out[0]!.sent)).toEqual(['meta', 'notes', 'summary', 'suggestions']);
  });

  it('sends nothing of a new call whose meta is too big, but the other pieces of a call the server knows', () => {
    const { state, split } = scanned(callRecord({ brief: bodyOf(1_000_001) }));
    expect(callChanges('c1', state.calls.c1!, split)).toEqual({ out: [], tooBig: ['meta'] });

    state.calls.c1!.pieces.meta!.server = 'older meta';
    const { out, tooBig } = callChanges('c1', state.calls.c1!, split);
    expect(tooBig).toEqual(['meta']);
    expect(out.map((item) => item.change)).toEqual([
      { type: 'call', callKey: 'c1', parts: expect.objectContaining({ notes: expect.anything() }) },
    ]);
    expect(out[0]!.change).not.toHaveProperty('restore');
  });

  it('sends only pending pieces whose content is unchanged since the scan, without restore once on the server', () => {
    const { state } = scanned(callRecord());
    const pieces = state.calls.c1!.pieces;
    for (const name of ['meta', 'transcript', 'summary'] as const) pieces[name]!.server = pieces[name]!.local;
    const edited = splitCall(callRecord({ suggestions: [{ say: 'edited after the scan' }] })) as SplitCall;
    const { out } = callChanges('c1', state.calls.c1!, edited);
    expect(out.map((item) => item.change)).toEqual([
      { type: 'call', callKey: 'c1', parts: { notes: { editedAt: '2025-01-01T10:00:00Z', body: 'Follow up Friday' } } },
    ]);
  });

  it('waits with a new call whose meta changed since the scan', () => {
    const { state } = scanned(callRecord());
    const edited = splitCall(callRecord({ title: 'Renamed' })) as SplitCall;
    expect(callChanges('c1', state.calls.c1!, edited).out).toEqual([]);
  });
});

describe('fileChange', () => {
  const state = newSyncState('a');
  const entryFor = (path: string, text: string) => {
    recordFile(state, path, T0, text);
    return state.files[path]!;
  };

  it('sends the text with its edit time and hash', () => {
    expect(fileChange('prompts.json', entryFor('prompts.json', '[]'), '[]')).toEqual({
      change: { type: 'file', path: 'prompts.json', editedAt: '2025-01-01T10:00:00Z', body: '[]' },
      sent: { file: textHash('[]') },
      bytes: JSON.stringify({ type: 'file', path: 'prompts.json', editedAt: '2025-01-01T10:00:00Z', body: '[]' })
        .length,
    });
  });

  it.each([
    ['text changed since the scan', 'before', 'after', undefined],
    ['more than 1,000,000 bytes', 'é'.repeat(500_001), 'é'.repeat(500_001), 'too_big'],
    [
      '1,000,000 bytes whose change passes 3,800,000 bytes',
      '\u0001'.repeat(1_000_000),
      '\u0001'.repeat(1_000_000),
      'too_big',
    ],
  ])('%s', (_name, scannedText, text, expected) => {
    expect(fileChange('drafts.json', entryFor('drafts.json', scannedText), text)).toBe(expected);
  });
});
