// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { splitCall } from './callPieces';
import { pieceHash, textHash } from './hashing';
import {
  isPending,
  markGone,
  newSyncState,
  onServer,
  parseSyncState,
  recordCall,
  recordFile,
  type SyncState,
} from './syncState';
import { callRecord } from './testing/syncFixtures';

const T0 = Date.parse('2025-01-01T10:00:00.750Z');
const T1 = Date.parse('2025-01-02T11:30:00.000Z');

describe('parseSyncState', () => {
  const good = { version: 1, account: 'ada@norvu.test', cursor: 7, calls: {}, files: {} };

  it.each([
    ['no text', undefined],
    ['text that is no JSON', '{"version":1'],
    ['a list', '[]'],
    ['version 2', JSON.stringify({ ...good, version: 2 })],
    ['cursor as a text', JSON.stringify({ ...good, cursor: '7' })],
    ['account missing', JSON.stringify({ ...good, account: undefined })],
    ['calls as a list', JSON.stringify({ ...good, calls: [] })],
    ['files as null', JSON.stringify({ ...good, files: null })],
  ])('reads %s as no state', (_name, text) => {
    expect(parseSyncState(text)).toBeUndefined();
  });

  it.each([1e308, 0.5, -1])('reads a saved cursor %s as 0 and keeps the rest', (cursor) => {
    const state = parseSyncState(JSON.stringify({ ...good, cursor, lastSyncedAt: '2025-01-01T00:00:00.000Z' }));
    expect(state).toMatchObject({ account: 'ada@norvu.test', cursor: 0, lastSyncedAt: '2025-01-01T00:00:00.000Z' });
  });

  it('reads a state back as written, compact, in the order of a new state', () => {
    const state = newSyncState('ada@norvu.test');
    expect(JSON.stringify(state)).toBe('{"version":1,"account":"ada@norvu.test","cursor":0,"calls":{},"files":{}}');
    recordCall(state, 'c1', T0, splitCall(callRecord()));
    recordFile(state, 'settings.json', T0, '{}');
    state.lastSyncedAt = '2025-01-01T10:00:01.000Z';
    expect(parseSyncState(JSON.stringify(state))).toEqual(state);
  });

  it('drops entries of an unknown shape or an unsafe name, and keeps "__proto__" a plain key', () => {
    const text = JSON.stringify({
      ...good,
      calls: {
        ok: { mtime: 1, pieces: { meta: { local: 'h', editedAt: 'e' }, bogus: { editedAt: 'x' } } },
        'a/b': { mtime: 1, pieces: {} },
        noTime: { pieces: {} },
        // A computed key is an own member, as JSON.parse makes it.
        ['__proto__']: { mtime: 2, pieces: {}, gone: true },
      },
      files: {
        'notes.json': { mtime: 1, piece: { editedAt: 'e' } },
        'settings.json': { mtime: 1, piece: { local: 5, server: 's', editedAt: 'e' }, binary: true },
        'prompts.json': { mtime: 1, piece: {} },
      },
    });
    const state = parseSyncState(text) as SyncState;
    expect(Object.keys(state.calls)).toEqual(['ok', '__proto__']);
    expect(state.calls.ok?.pieces).toEqual({ meta: { local: 'h', editedAt: 'e' } });
    expect(state.calls['__proto__']).toEqual({ mtime: 2, pieces: {}, gone: true });
    expect(state.files).toEqual({ 'settings.json': { mtime: 1, piece: { server: 's', editedAt: 'e' }, binary: true } });
    expect(state.calls.toString).toBeUndefined();
  });
});

describe('recordCall', () => {
  const split = splitCall(callRecord()) as NonNullable<ReturnType<typeof splitCall>>;

  it('records every present piece as pending with the file time to the second', () => {
    const state = newSyncState('a');
    recordCall(state, 'c1', T0, split);
    const entry = state.calls.c1;
    expect(entry?.mtime).toBe(T0);
    expect(entry?.pieces.meta).toEqual({ local: pieceHash(split.meta as never), editedAt: '2025-01-01T10:00:00Z' });
    expect(entry?.pieces.notes).toEqual({ local: pieceHash('Follow up Friday'), editedAt: '2025-01-01T10:00:00Z' });
    expect(Object.values(entry?.pieces ?? {}).every(isPending)).toBe(true);
    expect(onServer(entry!)).toBe(false);
  });

  it('keeps the piece state of unchanged content, starts a new one for changed content, keeps the server hash', () => {
    const state = newSyncState('a');
    recordCall(state, 'c1', T0, split);
    const pieces = state.calls.c1!.pieces;
    for (const piece of Object.values(pieces)) piece.server = piece.local;
    const before = structuredClone(pieces);
    recordCall(state, 'c1', T1, splitCall(callRecord({ notes: 'Changed' })));
    expect(state.calls.c1?.mtime).toBe(T1);
    expect(pieces.meta).toEqual(before.meta);
    expect(pieces.notes).toEqual({
      local: pieceHash('Changed'),
      server: before.notes?.server,
      editedAt: '2025-01-02T11:30:00Z',
    });
    expect(isPending(pieces.notes)).toBe(true);
    expect(isPending(pieces.meta)).toBe(false);
  });

  it('drops only the local hash of a piece that is gone from the record', () => {
    const state = newSyncState('a');
    recordCall(state, 'c1', T0, split);
    state.calls.c1!.pieces.summary!.server = 'S';
    recordCall(state, 'c1', T1, splitCall(callRecord({ summary: null })));
    expect(state.calls.c1?.pieces.summary).toEqual({ server: 'S', editedAt: '2025-01-01T10:00:00Z' });
  });

  it('marks an unsplittable call unreadable and leaves its pieces; a readable scan clears gone and unreadable', () => {
    const state = newSyncState('a');
    recordCall(state, 'c1', T0, split);
    const pieces = structuredClone(state.calls.c1!.pieces);
    state.calls.c1!.gone = true;
    recordCall(state, 'c1', T1, undefined);
    expect(state.calls.c1).toEqual({ mtime: T1, pieces, unreadable: true });
    recordCall(state, 'c1', T1, split);
    expect(state.calls.c1).toEqual({ mtime: T1, pieces });
  });

  it('never records a key that may not take part', () => {
    const state = newSyncState('a');
    recordCall(state, '../c1', T0, split);
    recordFile(state, 'knowledge/C:/x.md', T0, 'x');
    expect(state).toEqual(newSyncState('a'));
  });
});

describe('recordFile', () => {
  it('records text as pending, keeps the piece for equal text, and starts anew for other text', () => {
    const state = newSyncState('a');
    recordFile(state, 'settings.json', T0, '{}');
    expect(state.files['settings.json']).toEqual({
      mtime: T0,
      piece: { local: textHash('{}'), editedAt: '2025-01-01T10:00:00Z' },
    });
    state.files['settings.json']!.piece.server = textHash('{}');
    recordFile(state, 'settings.json', T1, '{}');
    expect(state.files['settings.json']?.piece.editedAt).toBe('2025-01-01T10:00:00Z');
    expect(state.files['settings.json']?.mtime).toBe(T1);
    recordFile(state, 'settings.json', T1, '{"a":1}', '1970-01-01T00:00:00Z');
    expect(state.files['settings.json']?.piece).toEqual({
      local: textHash('{"a":1}'),
      server: textHash('{}'),
      editedAt: '1970-01-01T00:00:00Z',
    });
  });

  it('turns a file that is no text into a binary entry that keeps the server hash and edit time', () => {
    const state = newSyncState('a');
    recordFile(state, 'knowledge/Sales/logo.md', T0, 'x');
    state.files['knowledge/Sales/logo.md']!.piece.server = 'S';
    recordFile(state, 'knowledge/Sales/logo.md', T1, undefined);
    expect(state.files['knowledge/Sales/logo.md']).toEqual({
      mtime: T1,
      piece: { server: 'S', editedAt: '2025-01-01T10:00:00Z' },
      binary: true,
    });
    recordFile(state, 'knowledge/Sales/new.bin', T1, undefined);
    expect(state.files['knowledge/Sales/new.bin']?.piece).toEqual({ editedAt: '2025-01-02T11:30:00Z' });
    recordFile(state, 'knowledge/Sales/logo.md', T1, 'x');
    expect(state.files['knowledge/Sales/logo.md']?.binary).toBeUndefined();
  });
});

describe('markGone', () => {
  it('marks what the server holds as gone and forgets what it never had', () => {
    const state = newSyncState('a');
    recordCall(state, 'held', T0, splitCall(callRecord()));
    recordCall(state, 'new', T0, splitCall(callRecord()));
    recordCall(state, 'seen', T0, splitCall(callRecord()));
    state.calls.held!.pieces.notes!.server = 'N';
    recordFile(state, 'prompts.json', T0, '[]');
    recordFile(state, 'drafts.json', T0, '[]');
    state.files['prompts.json']!.piece.server = 'P';
    const heldPieces = structuredClone(state.calls.held!.pieces);

    markGone(state, new Set(['seen']), new Set(), new Date(T1));
    expect(Object.keys(state.calls)).toEqual(['held', 'seen']);
    expect(state.calls.held).toEqual({ mtime: T0, pieces: heldPieces, gone: true });
    expect(state.files).toEqual({
      'prompts.json': { mtime: T0, piece: { server: 'P', editedAt: '2025-01-02T11:30:00Z' }, gone: true },
    });

    // A second scan leaves what is already gone as it is.
    markGone(state, new Set(), new Set(), new Date(T1 + 60_000));
    expect(state.files['prompts.json']?.piece.editedAt).toBe('2025-01-02T11:30:00Z');
    expect(state.calls.held?.gone).toBe(true);
  });
});
