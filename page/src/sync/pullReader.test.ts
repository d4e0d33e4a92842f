// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { maxJsonDepth } from './jsonDepth';
import { parseChange, parsePull } from './pullReader';

const meta = {
  editedAt: '2025-01-01T10:00:00.000Z',
  title: 'Intro',
  startedAt: '2025-01-01T10:00:00.500+02:00',
  endedAt: '2025-01-01T09:00:00Z',
  app: 'Zoom',
  details: { pack: 'Sales' },
};

describe('parsePull', () => {
  it.each([
    ['cursor as a text', { changes: [], cursor: '3', more: false }],
    // Saved and sent back as the next since: the server could never read these.
    ['cursor 1e308', { changes: [], cursor: 1e308 }],
    ['cursor 0.5', { changes: [], cursor: 0.5 }],
    ['cursor -1', { changes: [], cursor: -1 }],
    ['cursor past the safe integers', { changes: [], cursor: 2 ** 53 }],
    ['changes missing', { cursor: 3 }],
    ['changes as an object', { changes: {}, cursor: 3 }],
    ['a list', []],
    ['null', null],
  ])('refuses %s (the client then fails with "bad_response")', (_name, reply) => {
    expect(parsePull(reply)).toBeUndefined();
  });

  it('reads each change alone and applies the rest of the page', () => {
    const page = parsePull({
      changes: [
        { type: 'call', rev: 1, meta },
        { type: 'file', rev: 2, body: 'no path' },
        'junk',
        { type: 'folder', path: 'x' },
        { type: 'file', rev: 3, path: 'drafts.json', editedAt: '2025-01-01T00:00:00Z', deleted: false, body: '{}' },
      ],
      cursor: 3,
      more: 'yes',
      pollSeconds: 0,
    });
    expect(page).toEqual({
      changes: [{ type: 'file', path: 'drafts.json', deleted: false, editedAt: '2025-01-01T00:00:00Z', body: '{}' }],
      cursor: 3,
      more: false,
    });
  });

  it('takes more only as true and pollSeconds only above 0', () => {
    expect(parsePull({ changes: [], cursor: 0, more: true, pollSeconds: 15 })).toEqual({
      changes: [],
      cursor: 0,
      more: true,
      pollSeconds: 15,
    });
    expect(parsePull({ changes: [], cursor: 0, pollSeconds: '15' })?.pollSeconds).toBeUndefined();
    expect(parsePull(JSON.parse('{"changes":[],"cursor":0,"pollSeconds":1e999}'))?.pollSeconds).toBeUndefined();
  });
});

/** A JSON text of `depth` objects, each holding the next under "a". */
const nestedJson = (depth: number): string => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);

describe('a change nested beyond what a call holds', () => {
  const normal = { type: 'call', callKey: 'c2', meta };
  const withDetails = (details: string) =>
    `{"type":"call","callKey":"c1","meta":{"title":"Deep","startedAt":"2025-01-01T10:00:00Z","details":${details}}}`;

  it.each([20_000, 100_000])('is dropped alone at %i levels; the rest of the page is read', (depth) => {
    const reply = `{"changes":[${withDetails(nestedJson(depth))},${JSON.stringify(normal)}],"cursor":2}`;
    expect(parsePull(JSON.parse(reply))?.changes.map((change) => change.type === 'call' && change.callKey)).toEqual([
      'c2',
    ]);
  });

  it('is read up to the limit (the change and its meta are two of the levels)', () => {
    const withLevels = (levels: number) => parseChange(JSON.parse(withDetails(nestedJson(levels - 2))));
    expect(withLevels(maxJsonDepth)).toBeDefined();
    expect(withLevels(maxJsonDepth + 1)).toBeUndefined();
  });
});

describe('parseChange', () => {
  it('reads a call with its times in UTC without milliseconds, and only the parts with a body', () => {
    expect(
      parseChange({
        type: 'call',
        rev: 4,
        callKey: 'c1',
        deleted: false,
        meta,
        parts: {
          notes: { editedAt: '2025-01-01T10:00:00.000Z', body: 'n' },
          summary: { body: null },
          transcript: [],
          lines: { body: [] },
          suggestions: { body: [], editedAt: 5 },
        },
        extra: true,
      }),
    ).toEqual({
      type: 'call',
      callKey: 'c1',
      deleted: false,
      meta: {
        editedAt: '2025-01-01T10:00:00.000Z',
        title: 'Intro',
        startedAt: '2025-01-01T08:00:00Z',
        endedAt: '2025-01-01T09:00:00Z',
        app: 'Zoom',
        details: { pack: 'Sales' },
      },
      parts: { notes: { editedAt: '2025-01-01T10:00:00.000Z', body: 'n' }, suggestions: { body: [] } },
    });
  });

  it.each([
    ['a start that does not parse', { startedAt: 'yesterday' }],
    ['a start of another shape', { startedAt: 'May 1, 2024 10:00' }],
    ['a start past year 9999 in UTC', { startedAt: '9999-12-31T23:00:00-02:00' }],
    ['a title that is no text', { title: null }],
  ])('leaves out meta with %s', (_name, change) => {
    expect(parseChange({ type: 'call', callKey: 'c1', meta: { ...meta, ...change } })).toEqual({
      type: 'call',
      callKey: 'c1',
      deleted: false,
    });
  });

  it('fills what meta may lack', () => {
    const change = parseChange({
      type: 'call',
      callKey: 'c1',
      meta: { title: 'T', startedAt: '2025-01-01T10:00:00Z', endedAt: 'soon', app: 3, details: [1] },
    });
    expect(change).toEqual({
      type: 'call',
      callKey: 'c1',
      deleted: false,
      meta: { title: 'T', startedAt: '2025-01-01T10:00:00Z', endedAt: null, app: null, details: {} },
    });
  });

  it('reads a deletion as true only for true', () => {
    expect(parseChange({ type: 'call', callKey: 'c1', deleted: true })).toEqual({
      type: 'call',
      callKey: 'c1',
      deleted: true,
    });
    expect(parseChange({ type: 'file', path: 'drafts.json', deleted: 'true' })).toEqual({
      type: 'file',
      path: 'drafts.json',
      deleted: false,
    });
  });

  it.each([
    { type: 'call', callKey: '../../.ssh', meta },
    { type: 'call', callKey: 'C:evil', meta },
    { type: 'call', callKey: '.sync', meta },
    { type: 'call', callKey: 'x\ud800', meta },
    { type: 'call', callKey: 'é'.repeat(101), meta },
    { type: 'file', path: 'knowledge/../../.bashrc', body: 'x' },
    { type: 'file', path: 'knowledge/Sales/C:notes.md', body: 'x' },
    { type: 'file', path: 'knowledge/Sales/sub/notes.md', body: 'x' },
    { type: 'file', path: '.sync/state.json', body: 'x' },
    { type: 'file', path: 'interview.json', body: 'x' },
  ])('ignores a change naming what may not take part: %j', (change) => {
    expect(parseChange(change)).toBeUndefined();
  });
});
