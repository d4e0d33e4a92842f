import { describe, expect, it } from 'vitest';
import { callHead, type CallLine, type CallRecord, type JsonObject, type JsonValue } from '../record';
import { NOT_A_CALL_FILE, parseCallFile, readCallHead, readCallRecord } from './readCallFile';
import { serializeCall } from './serializeCall';
import { fixture } from './testing/fixture';

const minimal = { id: 'c1', title: 'T', startedAt: '2025-03-05T14:07:09Z' };
const rewrite = (extra: JsonObject): JsonObject =>
  JSON.parse(serializeCall(parseCallFile(JSON.stringify({ ...minimal, ...extra }))));

describe('parseCallFile refuses a file without its identity', () => {
  it.each([
    ['not an object', '[1]', NOT_A_CALL_FILE],
    ['null', 'null', NOT_A_CALL_FILE],
    ['id missing', JSON.stringify({ title: 'T', startedAt: minimal.startedAt }), NOT_A_CALL_FILE],
    ['id not a string', JSON.stringify({ ...minimal, id: 7 }), NOT_A_CALL_FILE],
    ['title null', JSON.stringify({ ...minimal, title: null }), NOT_A_CALL_FILE],
    ['startedAt not a date', JSON.stringify({ ...minimal, startedAt: 'soon' }), NOT_A_CALL_FILE],
  ])('%s', (_, text, message) => {
    expect(() => parseCallFile(text)).toThrow(message);
  });

  it('fails on text that is not JSON', () => {
    expect(() => parseCallFile('{"id":')).toThrow(SyntaxError);
  });
});

describe('a rewrite keeps what it does not know and defaults what is wrong', () => {
  it.each<[string, JsonObject, JsonObject]>([
    ['unknown top-level member', { future: { a: [1, null, 'x'] } }, { future: { a: [1, null, 'x'] } }],
    ['null members are dropped', { future: null, nested: { a: null, b: 1 } }, { nested: { b: 1 } }],
    [
      'unknown member inside an attendee',
      {
        event: {
          id: 'e',
          title: 'E',
          start: minimal.startedAt,
          end: minimal.startedAt,
          attendees: [{ name: 'A', role: 'buyer', x: null }],
        },
      },
      {
        event: {
          id: 'e',
          title: 'E',
          start: minimal.startedAt,
          end: minimal.startedAt,
          attendees: [{ name: 'A', role: 'buyer', isMe: false }],
        },
      },
    ],
    [
      'unknown member inside an action item, inside an improve entry',
      {
        summary: {
          generatedAt: minimal.startedAt,
          actionItems: [{ id: 'A', text: 't', priority: { level: 2 } }, 'junk'],
          coaching: { improve: [{ moment: 'm', suggestion: 's', tone: 'warm' }] },
        },
      },
      {
        summary: {
          overview: '',
          keyPoints: [],
          decisions: [],
          followUps: [],
          generatedAt: minimal.startedAt,
          actionItems: [{ id: 'A', text: 't', done: false, priority: { level: 2 } }],
          coaching: {
            wentWell: [],
            missedQuestions: [],
            nextTime: [],
            improve: [{ moment: 'm', suggestion: 's', tone: 'warm' }],
          },
        },
      },
    ],
    [
      'wrong types fall back to their defaults',
      {
        brief: 3,
        notes: ['x'],
        app: false,
        persona: 1,
        lines: 'x',
        suggestions: {},
        folders: 'F',
        summary: 'x',
        endedAt: 'later',
      },
      {},
    ],
    [
      'an event with a bad date is no event',
      { event: { id: 'e', title: 'E', start: 'then', end: minimal.startedAt } },
      {},
    ],
    [
      'invalid lines and suggestions are dropped, string lists filtered',
      {
        lines: [
          { speaker: 'bot', text: 'a', at: minimal.startedAt },
          { speaker: 'you', text: 1, at: minimal.startedAt },
          null,
          { speaker: 'them', text: 'ok', at: minimal.startedAt },
        ],
        suggestions: [{ say: 'no time' }, { at: minimal.startedAt, notes: ['a', 2, null], sources: 'x', say: 5 }],
        folders: ['F1', 2, 'F2'],
      },
      {
        lines: [{ speaker: 'them', text: 'ok', at: minimal.startedAt }],
        suggestions: [{ at: minimal.startedAt, notes: ['a'], sources: [], say: '' }],
        folders: ['F1', 'F2'],
      },
    ],
    ['dates lose their milliseconds', { endedAt: '2025-03-05T14:07:10.999Z' }, { endedAt: '2025-03-05T14:07:10Z' }],
    [
      'a member named __proto__ is kept as data',
      JSON.parse('{"__proto__": {"x": 1}}') as JsonObject,
      JSON.parse('{"__proto__": {"x": 1}}') as JsonObject,
    ],
  ])('%s', (_, extra, expected) => {
    expect(rewrite(extra)).toEqual({ ...minimal, brief: '', lines: [], suggestions: [], notes: '', ...expected });
  });

  it('gives a missing action item id one of its place and text, and a missing generatedAt the reading time', () => {
    const items = [{ text: 'x' }, { text: 'x' }, { text: 'y' }, { text: 'x', id: 'kept' }];
    const ids = () =>
      parseCallFile(JSON.stringify({ ...minimal, summary: { actionItems: items } })).summary?.actionItems.map(
        (i) => i.id,
      );
    expect(new Set(ids()).size).toBe(4);
    expect(ids()?.[3]).toBe('kept');
    expect(ids()).toEqual(ids());
    const record = parseCallFile(JSON.stringify({ ...minimal, summary: { actionItems: [{ text: 'x' }] } }));
    expect(Date.now() - (record.summary?.generatedAt.getTime() ?? 0)).toBeLessThan(5000);
  });

  it('reads its own output back to the same text', () => {
    const text = fixture('full-call.golden.json');
    expect(serializeCall(parseCallFile(text))).toBe(text);
  });
});

describe('a call Norvu wrote reads as it stands, and one odd part among its own reads as it always did', () => {
  const at = minimal.startedAt;
  const attendees: JsonObject[] = [
    { name: 'A', email: 'a@x.test', isMe: true },
    { name: 'B', isMe: false },
  ];
  const event: JsonObject = { id: 'e', title: 'E', start: at, end: at, attendees, calendar: 'Work' };
  const item: JsonObject = { id: 'A1', text: 't', owner: 'me', done: false };
  const coaching: JsonObject = {
    wentWell: ['w'],
    improve: [{ moment: 'm', suggestion: 's' }],
    missedQuestions: [],
    nextTime: ['n'],
  };
  const summary: JsonObject = {
    overview: 'o',
    keyPoints: ['k'],
    decisions: ['d'],
    actionItems: [item],
    followUps: ['f'],
    followUpEmail: 'mail',
    coaching,
    generatedAt: at,
  };
  const withEvent = (part: JsonObject): JsonObject => ({ summary, event: { ...event, ...part } });
  const withSummary = (part: JsonObject): JsonObject => ({ event, summary: { ...summary, ...part } });
  it.each<[string, JsonObject, JsonObject]>([
    ['every part as Norvu writes it', { event, summary }, { event, summary }],
    [
      'an attendee without isMe, another with a name of null',
      withEvent({ attendees: [{ name: 'A' }, { name: null, isMe: true }] }),
      withEvent({ attendees: [{ name: 'A', isMe: false }, { isMe: true }] }),
    ],
    ['an event whose end is no date', withEvent({ end: 'later' }), { summary }],
    ['an event member of the wrong kind', withEvent({ location: 3 }), { event, summary }],
    [
      'an action item without done, another with an owner of the wrong kind',
      withSummary({
        actionItems: [
          { id: 'A1', text: 't' },
          { ...item, id: 'A2', owner: 1 },
        ],
      }),
      withSummary({
        actionItems: [
          { id: 'A1', text: 't', done: false },
          { id: 'A2', text: 't', done: false },
        ],
      }),
    ],
    ['a text list holding a number', withSummary({ decisions: ['d', 2] }), withSummary({ decisions: ['d'] })],
    [
      "a coaching's text list holding a null",
      withSummary({ coaching: { ...coaching, wentWell: [null, 'w'] } }),
      { event, summary },
    ],
    [
      "a coaching's entry with a member of the wrong kind",
      withSummary({ coaching: { ...coaching, improve: [{ moment: 'm', suggestion: 's', betterLine: 1 }] } }),
      { event, summary },
    ],
    [
      'a summary without its lists',
      withSummary({ keyPoints: 'k', followUps: null }),
      withSummary({ keyPoints: [], followUps: [] }),
    ],
  ])('%s', (_, extra, expected) => {
    expect(rewrite(extra)).toEqual({ ...minimal, brief: '', lines: [], suggestions: [], notes: '', ...expected });
  });
});

describe('lines are turned into records only when first asked for', () => {
  const text = fixture('full-call.input.json');
  const atOnce = (): CallRecord => readCallRecord(JSON.parse(text) as JsonValue);

  it('answer the same record as reading them at once, member for member and in the same order', () => {
    const record = parseCallFile(text);
    const eager = atOnce();
    expect(Object.keys(record)).toEqual(Object.keys(eager));
    expect(JSON.stringify(record)).toBe(JSON.stringify(eager));
    expect(parseCallFile(text)).toStrictEqual(eager);
    expect(structuredClone(parseCallFile(text))).toStrictEqual(eager);
    expect({ ...parseCallFile(text) }).toStrictEqual(eager);
    expect(serializeCall(parseCallFile(text))).toBe(serializeCall(eager));
    expect(record.lines).toBe(record.lines);
  });

  it('are replaced like any member when lines are stored before they were read', () => {
    const record = parseCallFile(text);
    const lines: CallLine[] = [{ speaker: 'you', text: 'new', at: new Date(0) }];
    record.lines = lines;
    expect(record.lines).toBe(lines);
    expect(Object.keys(record)).toEqual(Object.keys(atOnce()));
  });
});

describe('a head read alone', () => {
  const lines = [{ speaker: 'you', text: 'Hi', at: minimal.startedAt }];
  it.each<[string, JsonValue]>([
    ['a full call', JSON.parse(fixture('full-call.input.json')) as JsonValue],
    ['a full call as Norvu writes it', JSON.parse(fixture('full-call.golden.json')) as JsonValue],
    ['the least a call holds', minimal],
    [
      'unknown and null members among the known, lines and suggestions included',
      { future: 1, ...minimal, lines, nested: { a: null }, suggestions: [{ at: minimal.startedAt }], folders: ['f'] },
    ],
    ['a member named "__proto__"', JSON.parse(`{"__proto__": {"x": 1}, ${JSON.stringify(minimal).slice(1)}`)],
  ])('is the record read whole without its lines and suggestions, member for member: %s', (_, value) => {
    // Each reading takes the value's parts for its own.
    const head = readCallHead(structuredClone(value));
    const expected = callHead(readCallRecord(structuredClone(value)));
    expect(Object.keys(head)).toEqual(Object.keys(expected));
    expect(head).toStrictEqual(expected);
  });

  it('refuses what the record refuses', () => {
    expect(() => readCallHead({ ...minimal, id: 7 })).toThrow(NOT_A_CALL_FILE);
  });
});
