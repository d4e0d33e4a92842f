import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  callHead,
  type CallLine,
  type CallRecord,
  type JsonObject,
  type JsonValue,
  openItemsOf,
  summaryApartOf,
} from '../record';
import { NOT_A_CALL_FILE, parseCallFile, readCallHead, readCallRecord, readDate } from './readCallFile';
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

  // Parts whose members come in another order than the reader's tables: in name order as Norvu writes them,
  // reversed, or an odd member first or last.
  const nameOrder = (value: JsonValue): JsonValue =>
    Array.isArray(value)
      ? value.map(nameOrder)
      : typeof value === 'object' && value !== null
        ? Object.fromEntries(
            Object.keys(value)
              .sort()
              .map((key) => [key, nameOrder(value[key] as JsonValue)]),
          )
        : value;
  const reversed = (part: JsonObject): JsonObject => Object.fromEntries(Object.entries(part).reverse());

  it.each<[string, JsonObject]>([
    ['in the order of the reader', { event, summary }],
    ['in name order, as Norvu writes them', nameOrder({ event, summary }) as JsonObject],
    [
      'in reverse order',
      {
        event: reversed({ ...event, attendees: attendees.map(reversed) }),
        summary: reversed({ ...summary, actionItems: [reversed(item)], coaching: reversed(coaching) }),
      },
    ],
  ])('takes its parts as they stand, members %s', (_, parts) => {
    const { event: eventValue, summary: summaryValue } = structuredClone(parts) as {
      event: JsonObject;
      summary: JsonObject;
    };
    const head = readCallHead({ ...minimal, event: eventValue, summary: summaryValue });
    const listed = (part: JsonObject, name: string, at: number): JsonValue | undefined =>
      (part[name] as JsonValue[])[at];
    expect(head.event).toBe(eventValue);
    expect(head.event?.attendees[1]).toBe(listed(eventValue, 'attendees', 1));
    expect(head.summary).toBe(summaryValue);
    expect(head.summary?.actionItems[0]).toBe(listed(summaryValue, 'actionItems', 0));
    expect(head.summary?.coaching?.improve[0]).toBe(listed(summaryValue.coaching as JsonObject, 'improve', 0));
    expect(rewrite(structuredClone(parts))).toEqual(rewrite({ event, summary }));
  });

  it.each<[string, JsonObject, JsonObject]>([
    ['an unknown member first', { role: 'buyer', ...attendees[0] }, { ...attendees[0], role: 'buyer' }],
    ['an unknown member last', { ...attendees[0], role: 'buyer' }, { ...attendees[0], role: 'buyer' }],
    [
      'a member of the wrong kind last, in name order',
      { email: 'a@x.test', isMe: true, name: 2 },
      { email: 'a@x.test', isMe: true },
    ],
    [
      'its one required member missing, the others reversed',
      { email: 'a@x.test', name: 'A' },
      { name: 'A', email: 'a@x.test', isMe: false },
    ],
  ])('reads an attendee with %s as it always did', (_, attendee, expected) => {
    const value = { ...minimal, event: { ...event, attendees: [attendee] } };
    const head = readCallHead(structuredClone(value));
    expect(head.event?.attendees[0]).not.toBe(value.event.attendees[0]);
    expect(rewrite(value)).toEqual(rewrite({ event: { ...event, attendees: [expected] } }));
  });
});

describe('times', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('of the saved form are read as Date.UTC counts them, every day of four centuries', () => {
    const day = 86_400_000;
    for (let time = Date.UTC(1900, 0, 1, 13, 4, 5); time < Date.UTC(2300, 0, 1); time += day) {
      const text = new Date(time).toISOString().replace('.000Z', 'Z');
      if (readDate(text)?.getTime() !== time) expect(text).toBe(`read as ${time}`);
    }
  });

  it.each([
    ['the first day of year 100', '0100-01-01T00:00:00Z'],
    ['the last second of year 9999', '9999-12-31T23:59:59Z'],
    ['the last day of a leap February', '2024-02-29T23:59:59Z'],
    ['a leap day of a fourth century', '1600-02-29T00:00:00Z'],
    ['the last day of a 31-day month', '1970-01-31T00:00:00Z'],
  ])('of the saved form are read without the engine: %s', (_, text) => {
    const [date, clock] = text.slice(0, -1).split('T') as [string, string];
    const [year, month, day] = date.split('-').map(Number) as [number, number, number];
    const [hours, minutes, seconds] = clock.split(':').map(Number) as [number, number, number];
    const utc = new Date(0);
    utc.setUTCFullYear(year, month - 1, day);
    utc.setUTCHours(hours, minutes, seconds, 0);
    const parse = vi.spyOn(Date, 'parse');
    const fromParts = vi.spyOn(Date, 'UTC');
    expect(readDate(text)?.getTime()).toBe(utc.getTime());
    expect(parse).not.toHaveBeenCalled();
    expect(fromParts).not.toHaveBeenCalled();
  });

  it.each([
    ['a day February 2023 does not have', '2023-02-29T00:00:00Z'],
    ['a day of a century year that is no leap year', '1900-02-29T00:00:00Z'],
    ['a day April does not have', '2026-04-31T00:00:00Z'],
    ['a year before 100', '0099-12-31T00:00:00Z'],
    ['the hour 24', '2026-06-30T24:00:00Z'],
    ['milliseconds', '2025-03-05T14:07:10.999Z'],
  ])('in another form, or %s, are read as the engine reads them', (_, text) => {
    const parse = vi.spyOn(Date, 'parse');
    const parsed = Date.parse(text);
    expect(readDate(text)?.getTime()).toBe(Number.isNaN(parsed) ? undefined : parsed);
    expect(parse).toHaveBeenCalledWith(text);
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

  it('looks its member names up in no set, unknown members among them', () => {
    const value = JSON.parse(fixture('full-call.golden.json')) as JsonValue;
    const has = vi.spyOn(Set.prototype, 'has');
    const head = readCallHead(value);
    expect(has).not.toHaveBeenCalled();
    has.mockRestore();
    expect(Object.keys(head.extra ?? {})).toEqual(['Zeta', 'huge', 'ratio', 'tiny']);
  });
});

describe('a summary the program set apart', () => {
  // As the program sends it: the head without its summary, and the summary's text among others'.
  const apart = (value: JsonObject, before = 'x'.repeat(5)) => {
    const { summary, ...rest } = value;
    const own = JSON.stringify(summary);
    const text = `${before}${own}{"other":1}`;
    let openItems = 0;
    const items = (summary as JsonObject).actionItems;
    if (Array.isArray(items))
      for (const item of items) if (isPlainObject(item) && item['done'] !== true) openItems += 1;
    return { head: rest, summary: { text, from: before.length, to: before.length + own.length, openItems } };
  };
  const isPlainObject = (v: JsonValue): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
  const full = JSON.parse(fixture('full-call.input.json')) as JsonObject;
  const summary = full['summary'] as JsonObject;

  it.each<[string, JsonObject]>([
    ['a full call', full],
    ['as Norvu writes it', JSON.parse(fixture('full-call.golden.json')) as JsonObject],
    [
      'odd action items: not objects, done not a boolean, no done',
      {
        ...minimal,
        summary: {
          ...summary,
          actionItems: [1, null, 'x', { text: 'a', done: 'true' }, { text: 'b' }, { id: 'c', text: 'c', done: true }],
        },
      },
    ],
    ['action items not a list', { ...minimal, summary: { ...summary, actionItems: { done: false } } }],
    ['members before and after it unknown', { zeta: 1, ...minimal, summary: { ...summary, extra: [1] }, alpha: 2 }],
    ['text past the first plane before it', full],
  ])('reads on first use as the head read whole, member for member and in order: %s', (name, value) => {
    const sent = apart(structuredClone(value), name.startsWith('text past') ? 'Zoë ☕ 𝄞 ' : 'x');
    const expected = readCallHead(structuredClone(value));
    const head = readCallHead(sent.head, sent.summary);
    expect(summaryApartOf(head)).toBeDefined();
    expect(openItemsOf(head)).toBe(openItemsOf(expected));
    const copy = callHead(head);
    expect(Object.keys(head)).toEqual(Object.keys(expected));
    expect(summaryApartOf(head)).toBeDefined();
    expect(JSON.stringify(head)).toBe(JSON.stringify(expected));
    expect(summaryApartOf(head)).toBeUndefined();
    expect(head).toStrictEqual(expected);
    expect(openItemsOf(head)).toBe(openItemsOf(expected));
    // A copy made before holds it aside as well, and reads the same summary.
    expect(summaryApartOf(copy)).toBeDefined();
    expect(copy.summary).toBe(head.summary);
  });

  it('is replaced like any member when a summary is stored before it was read', () => {
    const sent = apart(structuredClone(full));
    const head = readCallHead(sent.head, sent.summary);
    const parse = vi.spyOn(JSON, 'parse');
    const stored = { ...(readCallHead(structuredClone(full)).summary as NonNullable<CallRecord['summary']>) };
    stored.actionItems = [];
    head.summary = stored;
    expect(parse).not.toHaveBeenCalled();
    parse.mockRestore();
    expect(head.summary).toBe(stored);
    expect(openItemsOf(head)).toBe(0);
  });

  it('is read from the head itself where the head holds one', () => {
    const sent = apart(structuredClone(full));
    const head = readCallHead(full, { ...sent.summary, openItems: 99 });
    expect(summaryApartOf(head)).toBeUndefined();
    expect(openItemsOf(head)).not.toBe(99);
  });
});
