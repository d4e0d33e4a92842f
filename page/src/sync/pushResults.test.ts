// @vitest-environment node
// What each push result does to the state, by change kind; stale and "missing_call" never record
// as backed up what the server does not hold, nor trash a call the server lost.
import { describe, expect, it } from 'vitest';
import type { PushResult } from '../foundation/serverApi';
import { splitCall, type SplitCall } from './callPieces';
import { applyPushResult, applyPushResults, type PushOutcome } from './pushResults';
import { callChanges, deletionChanges, fileChange, type PushItem } from './syncChanges';
import { newSyncState, recordCall, recordFile, type SyncState } from './syncState';
import { callRecord } from './testing/syncFixtures';

const T0 = Date.parse('2025-01-01T10:00:00Z');

interface Case {
  state: SyncState;
  item: PushItem;
}

/** settings.json edited locally; the server holds an older text. */
function fileEdit(): Case {
  const state = newSyncState('a');
  recordFile(state, 'settings.json', T0, '{"a":1}');
  state.files['settings.json']!.piece.server = 'OLD';
  state.cursor = 9;
  return { state, item: fileChange('settings.json', state.files['settings.json']!, '{"a":1}') as PushItem };
}

/** settings.json deleted locally; `back` puts it on disk again before the result arrives. */
function fileDeletion(back = false): Case {
  const state = newSyncState('a');
  state.cursor = 9;
  state.files['settings.json'] = { mtime: T0, piece: { server: 'S', editedAt: '2025-01-02T00:00:00Z' }, gone: true };
  const [item] = deletionChanges(state);
  if (back) state.files['settings.json'] = { mtime: T0 + 1, piece: { local: 'L', server: 'S', editedAt: 'e' } };
  return { state, item: item as PushItem };
}

function callDeletion(back = false): Case {
  const { state } = callEdit();
  state.calls.c1!.gone = true;
  const [item] = deletionChanges(state);
  if (back) delete state.calls.c1!.gone;
  return { state, item: item as PushItem };
}

/** A call the server holds, whose notes were edited: a change without meta. */
function callEdit(): Case {
  const state = newSyncState('a');
  state.cursor = 9;
  recordCall(state, 'c1', T0, splitCall(callRecord()));
  for (const piece of Object.values(state.calls.c1!.pieces)) piece.server = piece.local;
  recordCall(state, 'c1', T0 + 1000, splitCall(callRecord({ notes: 'edited' })));
  const [item] = callChanges('c1', state.calls.c1!, splitCall(callRecord({ notes: 'edited' })) as SplitCall).out;
  return { state, item: item as PushItem };
}

/** A call the server has never received: meta and restore go with it. */
function newCall(): Case {
  const state = newSyncState('a');
  state.cursor = 9;
  const split = splitCall(callRecord()) as SplitCall;
  recordCall(state, 'c1', T0, split);
  const [item] = callChanges('c1', state.calls.c1!, split).out;
  return { state, item: item as PushItem };
}

const result = (status: unknown, stale: unknown[] = []) => ({ status, stale }) as PushResult;

function serverHashes(state: SyncState): Record<string, string | undefined> {
  const pieces = state.calls.c1?.pieces ?? {};
  return Object.fromEntries(Object.entries(pieces).map(([name, piece]) => [name, piece.server]));
}

describe('applyPushResult', () => {
  it.each<[string, () => Case, PushResult, PushOutcome, (before: SyncState, after: SyncState, item: PushItem) => void]>(
    [
      // A file's text.
      [
        'file ok: the sent hash is on the server',
        fileEdit,
        result('ok'),
        'done',
        (_b, s, item) => {
          expect(s.files['settings.json']?.piece.server).toBe(item.sent.file);
          expect(s.cursor).toBe(9);
        },
      ],
      [
        'file ok but stale: the server hash stays and everything is pulled again',
        fileEdit,
        result('ok', ['file']),
        'done',
        (b, s) => {
          expect(s.files).toEqual(b.files);
          expect(s.cursor).toBe(0);
        },
      ],
      ['file missing_call: nothing changes', fileEdit, result('missing_call'), 'done', (b, s) => expect(s).toEqual(b)],
      ['file deleted: nothing changes', fileEdit, result('deleted'), 'done', (b, s) => expect(s).toEqual(b)],
      ['file over_quota', fileEdit, result('over_quota'), 'storage_full', (b, s) => expect(s).toEqual(b)],
      ['file refused otherwise', fileEdit, result('rate_limited'), 'unknown', (b, s) => expect(s).toEqual(b)],
      ['a status that is no text', fileEdit, result(''), 'unknown', (b, s) => expect(s).toEqual(b)],

      // A file's deletion.
      [
        'file deletion ok: the gone entry is removed',
        () => fileDeletion(),
        result('ok'),
        'done',
        (_b, s) => {
          expect(s.files).toEqual({});
          expect(s.cursor).toBe(9);
        },
      ],
      [
        'file deletion deleted: as ok',
        () => fileDeletion(),
        result('deleted'),
        'done',
        (_b, s) => expect(s.files).toEqual({}),
      ],
      [
        "stale file deletion: the gone entry goes and the server's newer text is pulled again",
        () => fileDeletion(),
        result('ok', ['file']),
        'done',
        (_b, s) => {
          expect(s.files).toEqual({});
          expect(s.cursor).toBe(0);
        },
      ],
      [
        'file deletion ok for a file back on disk: pushed again as new',
        () => fileDeletion(true),
        result('ok'),
        'done',
        (_b, s) => {
          expect(s.files['settings.json']?.piece).toEqual({ local: 'L', editedAt: 'e' });
        },
      ],
      [
        'stale file deletion for a file back on disk: the server hash stays',
        () => fileDeletion(true),
        result('ok', ['file']),
        'done',
        (b, s) => {
          expect(s.files).toEqual(b.files);
          expect(s.cursor).toBe(0);
        },
      ],
      [
        'file deletion over_quota',
        () => fileDeletion(),
        result('over_quota'),
        'storage_full',
        (b, s) => expect(s).toEqual(b),
      ],

      // A call's deletion.
      [
        'call deletion ok: the gone entry is removed',
        () => callDeletion(),
        result('ok'),
        'done',
        (_b, s) => expect(s.calls).toEqual({}),
      ],
      [
        'call deletion missing_call: as ok',
        () => callDeletion(),
        result('missing_call'),
        'done',
        (_b, s) => expect(s.calls).toEqual({}),
      ],
      [
        'call deletion deleted: as ok',
        () => callDeletion(),
        result('deleted'),
        'done',
        (_b, s) => expect(s.calls).toEqual({}),
      ],
      [
        'call deletion ok for a call back on disk: all of it goes again',
        () => callDeletion(true),
        result('ok'),
        'done',
        (_b, s) => {
          expect(Object.values(serverHashes(s)).every((h) => h === undefined)).toBe(true);
        },
      ],
      ['call deletion refused', () => callDeletion(), result('locked'), 'unknown', (b, s) => expect(s).toEqual(b)],

      // A change of a call the server holds.
      [
        'call ok: each sent piece is on the server',
        callEdit,
        result('ok'),
        'done',
        (_b, s, item) => {
          expect(s.calls.c1?.pieces.notes?.server).toBe(item.sent.notes);
          expect(s.cursor).toBe(9);
        },
      ],
      [
        'call ok with a stale piece: its server hash stays and everything is pulled again',
        callEdit,
        result('ok', ['notes']),
        'done',
        (b, s) => {
          expect(s.calls).toEqual(b.calls);
          expect(s.cursor).toBe(0);
        },
      ],
      [
        'call missing_call: every server hash goes, the whole call is sent again, nothing is trashed',
        callEdit,
        result('missing_call'),
        'resend',
        (b, s) => {
          expect(Object.keys(s.calls.c1?.pieces ?? {})).toEqual(Object.keys(b.calls.c1?.pieces ?? {}));
          expect(Object.values(serverHashes(s)).every((h) => h === undefined)).toBe(true);
        },
      ],
      [
        'call deleted by another device: removed here too',
        callEdit,
        result('deleted'),
        'remove_local',
        (_b, s) => expect(s.calls).toEqual({}),
      ],
      ['call over_quota', callEdit, result('over_quota'), 'storage_full', (b, s) => expect(s).toEqual(b)],

      // A call the server has never received.
      [
        'new call ok: meta and parts are on the server',
        newCall,
        result('ok'),
        'done',
        (_b, s, item) => {
          expect(serverHashes(s)).toEqual(item.sent);
        },
      ],
      [
        'new call ok with stale meta: meta stays pending',
        newCall,
        result('ok', ['meta']),
        'done',
        (_b, s, item) => {
          expect(s.calls.c1?.pieces.meta?.server).toBeUndefined();
          expect(s.calls.c1?.pieces.notes?.server).toBe(item.sent.notes);
          expect(s.cursor).toBe(0);
        },
      ],
      [
        'new call missing_call: sent again, nothing changes',
        newCall,
        result('missing_call'),
        'resend',
        (b, s) => expect(s).toEqual(b),
      ],
      [
        'new call deleted although it asked to be restored: a refusal, the call stays as it was',
        newCall,
        result('deleted'),
        'unknown',
        (b, s) => expect(s).toEqual(b),
      ],
      ['new call refused', newCall, result('nope'), 'unknown', (b, s) => expect(s).toEqual(b)],
    ],
  )('%s', (_name, make, pushResult, outcome, check) => {
    const { state, item } = make();
    const before = structuredClone(state);
    expect(applyPushResult(state, item, pushResult)).toBe(outcome);
    check(before, state, item);
  });

  it('sends a call again as new, with meta and restore, after missing_call', () => {
    const { state, item } = callEdit();
    applyPushResult(state, item, result('missing_call'));
    const [again] = callChanges('c1', state.calls.c1!, splitCall(callRecord({ notes: 'edited' })) as SplitCall).out;
    expect(again?.change).toMatchObject({ restore: true, meta: expect.anything() });
    expect(Object.keys(again?.sent ?? {})).toEqual(['meta', 'transcript', 'notes', 'summary', 'suggestions']);
  });

  it('refuses results that do not match the changes sent, changing nothing', () => {
    const { state, item } = fileEdit();
    const before = structuredClone(state);
    expect(() => applyPushResults(state, [item], [])).toThrow('sync_push_mismatch');
    expect(() => applyPushResults(state, [item], [result('ok'), result('ok')])).toThrow('sync_push_mismatch');
    expect(state).toEqual(before);
    expect(applyPushResults(state, [item], [result('ok')])).toEqual(['done']);
  });
});
