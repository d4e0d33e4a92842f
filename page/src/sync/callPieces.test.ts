// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { type JsonObject, writeCallJson } from '../library/record';
import { joinCall, splitCall } from './callPieces';
import { pieceHash } from './hashing';
import { callRecord } from './testing/syncFixtures';

const astral = '😀';

describe('splitCall', () => {
  it('cuts a record into meta, with every other key in details, and the parts present', () => {
    expect(splitCall(callRecord({ notes: null, folders: ['f1'] }))).toEqual({
      meta: {
        title: 'Intro call',
        startedAt: '2025-01-01T09:00:00Z',
        endedAt: '2025-01-01T09:30:00Z',
        app: 'Zoom',
        details: { brief: 'Ask about seats', folders: ['f1'] },
      },
      parts: {
        transcript: [{ speaker: 'them', text: 'Hello', at: '2025-01-01T09:00:05Z' }],
        summary: { overview: 'Short intro' },
        suggestions: [{ say: 'Hi', at: '2025-01-01T09:00:06Z' }],
      },
    });
  });

  it.each<[string, Record<string, JsonObject[string] | undefined>, boolean]>([
    ['a title of 500 code units', { title: 'x'.repeat(500) }, true],
    ['a title of 501 code units', { title: 'x'.repeat(501) }, false],
    ['250 characters outside the BMP (500 code units)', { title: astral.repeat(250) }, true],
    ['251 characters outside the BMP', { title: astral.repeat(251) }, false],
    ['a title that is no text', { title: 5 }, false],
    ['startedAt with a fraction and an offset', { startedAt: '2024-05-01T10:00:00.5+02:00' }, true],
    ['startedAt with a blank for the T', { startedAt: '2024-05-01 10:00:00Z' }, false],
    ['startedAt without a zone', { startedAt: '2024-05-01T10:00:00' }, false],
    ['startedAt missing', { startedAt: undefined }, false],
    ['endedAt absent', { endedAt: undefined }, true],
    ['endedAt null', { endedAt: null }, true],
    ['endedAt that is no time', { endedAt: 'later' }, false],
    ['an app of 200 code units', { app: 'a'.repeat(200) }, true],
    ['an app of 201 code units', { app: 'a'.repeat(201) }, false],
  ])('%s: syncable %s', (_name, changes, syncable) => {
    expect(splitCall(callRecord(changes)) !== undefined).toBe(syncable);
  });

  it('gives endedAt null when absent, and drops an app that is no text', () => {
    const split = splitCall(callRecord({ endedAt: undefined, app: 42 }));
    expect(split?.meta).toMatchObject({ endedAt: null, app: null });
    expect(split?.meta.details).not.toHaveProperty('app');
  });

  it('hashes two calls that differ only in a null detail alike', () => {
    const a = splitCall(callRecord());
    const b = splitCall(callRecord({ template: null }));
    expect(b?.meta.details).toHaveProperty('template', null);
    expect(pieceHash(b?.meta as never)).toBe(pieceHash(a?.meta as never));
  });
});

describe('joinCall', () => {
  const local = callRecord({ persona: 'Buyer', extraLocal: 1 });

  it('takes pulled meta whole: local keys other than the parts go, details come back as keys', () => {
    const record = joinCall('c2', local, {
      meta: { title: 'New', startedAt: '2025-02-01T08:00:00Z', endedAt: null, app: null, details: { pack: 'Sales' } },
      parts: {},
    });
    expect(record).toEqual({
      id: 'c2',
      title: 'New',
      startedAt: '2025-02-01T08:00:00Z',
      pack: 'Sales',
      lines: local.lines,
      notes: local.notes,
      summary: local.summary,
      suggestions: local.suggestions,
    });
  });

  it('sets pulled parts over a local record, or builds the record from nothing', () => {
    expect(joinCall('c1', local, { parts: { notes: 'Pulled', transcript: [] } })).toEqual({
      ...local,
      notes: 'Pulled',
      lines: [],
    });
    const meta = {
      title: 'T',
      startedAt: '2025-02-01T08:00:00Z',
      endedAt: '2025-02-01T09:00:00Z',
      app: 'Meet',
      details: {},
    };
    expect(joinCall('k', undefined, { meta, parts: { summary: { overview: 'o' } } })).toEqual({
      id: 'k',
      title: 'T',
      startedAt: '2025-02-01T08:00:00Z',
      endedAt: '2025-02-01T09:00:00Z',
      app: 'Meet',
      summary: { overview: 'o' },
    });
  });

  it('keeps reserved keys out of details and "__proto__" as plain data', () => {
    const details = JSON.parse('{"__proto__": {"polluted": true}, "id": "evil", "lines": [], "kept": 1}') as JsonObject;
    const record = joinCall('c1', undefined, {
      meta: { title: 'T', startedAt: '2025-02-01T08:00:00Z', endedAt: null, app: null, details },
      parts: {},
    });
    expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.keys(record).sort()).toEqual(['__proto__', 'id', 'kept', 'startedAt', 'title']);
    expect(record.id).toBe('c1');
    expect(writeCallJson(record)).toContain('"__proto__" : {');
  });

  it('round-trips: the pieces of a split call join back into the same record', () => {
    const record = callRecord({ persona: 'Buyer' });
    const split = splitCall(record);
    expect(joinCall('c1', undefined, { meta: split?.meta, parts: split?.parts ?? {} })).toEqual(record);
  });
});
