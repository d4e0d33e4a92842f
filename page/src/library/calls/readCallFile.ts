// Lenient reader of "call.json": bad parts fall back to their defaults, unknown members are
// kept in `extra`, and only a record without its identity is refused.
import type {
  ActionItem,
  Attendee,
  CalendarEvent,
  CallHead,
  CallLine,
  CallRecord,
  CallSuggestion,
  CallSummary,
  Coaching,
  ImproveEntry,
  JsonObject,
  JsonValue,
} from '../record';
import { callJsonText, summaryOnFirstUse, type SummaryApart } from '../record';
import type { SummaryText } from '../../foundation/adapterTypes';

export const NOT_A_CALL_FILE = 'Not a call file';

function isObject(value: JsonValue | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: JsonValue | undefined): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

const DIGIT_0 = 48;

/** Two decimal digits at `at`, or -1. */
function twoDigits(s: string, at: number): number {
  const high = s.charCodeAt(at) - DIGIT_0;
  const low = s.charCodeAt(at + 1) - DIGIT_0;
  return high >= 0 && high <= 9 && low >= 0 && low <= 9 ? high * 10 + low : -1;
}

/** Days in a month (1–12) of a year of the Gregorian calendar. */
function monthDays(year: number, month: number): number {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** Days from 1970-01-01 to a day of the Gregorian calendar (year 1 or later, month 1–12). */
function daysFromEpoch(year: number, month: number, day: number): number {
  // Years taken from March, so that a leap day ends its year: 400 years are then 146,097 days.
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

/**
 * The time of "YYYY-MM-DDTHH:MM:SSZ", the form every saved time takes, worked out here rather than by the
 * engine (Date.parse, or Date.UTC: a first start reads five times a head by the hundred thousand); NaN for
 * any other text, which Date.parse then reads. So are days the month does not have (engines differ on
 * those) and years before 100, which Date.UTC would read as 1900 to 1999.
 */
function isoSecondsTime(s: string): number {
  if (
    s.length !== 20 ||
    s[4] !== '-' ||
    s[7] !== '-' ||
    s[10] !== 'T' ||
    s[13] !== ':' ||
    s[16] !== ':' ||
    s[19] !== 'Z'
  )
    return NaN;
  const century = twoDigits(s, 0);
  const year = twoDigits(s, 2);
  const month = twoDigits(s, 5);
  const day = twoDigits(s, 8);
  const hours = twoDigits(s, 11);
  const minutes = twoDigits(s, 14);
  const seconds = twoDigits(s, 17);
  if (century < 1 || year < 0 || month < 1 || month > 12 || day < 1) return NaN;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return NaN;
  const fullYear = century * 100 + year;
  if (day > 28 && day > monthDays(fullYear, month)) return NaN;
  return daysFromEpoch(fullYear, month, day) * 86_400_000 + hours * 3_600_000 + minutes * 60_000 + seconds * 1000;
}

export function readDate(value: JsonValue | undefined): Date | undefined {
  if (typeof value !== 'string') return undefined;
  let ms = isoSecondsTime(value);
  if (Number.isNaN(ms)) ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : new Date(ms);
}

function texts(value: JsonValue | undefined): string[] {
  if (!Array.isArray(value)) return [];
  return allTexts(value) ? (value as string[]) : value.filter((v): v is string => typeof v === 'string');
}

/**
 * Each object of a list read by `read` (with its place in the list), anything else in it passed over. A
 * list whose every item `asItStands` takes is kept as it is: a file Norvu wrote holds no other.
 */
function eachObject<T>(
  value: JsonValue | undefined,
  read: (o: JsonObject, place: number) => T,
  asItStands?: (o: JsonObject) => boolean,
): T[] {
  if (!Array.isArray(value)) return [];
  if (asItStands && allAsTheyStand(value, asItStands)) return value as unknown as T[];
  const out: T[] = [];
  value.forEach((item, place) => {
    if (isObject(item)) out.push(read(item, place));
  });
  return out;
}

/** Whether `value` is a list of parts that `asItStands` each takes. */
function allAsTheyStand(value: JsonValue | undefined, asItStands: (o: JsonObject) => boolean): boolean {
  if (!Array.isArray(value)) return false;
  for (const item of value) if (!isObject(item) || !asItStands(item)) return false;
  return true;
}

/** Whether `value` is a list of texts alone. */
function allTexts(value: JsonValue | undefined): boolean {
  if (!Array.isArray(value)) return false;
  for (const item of value) if (typeof item !== 'string') return false;
  return true;
}

/**
 * Whether the reader takes `o` as it stands, rather than a copy: each member one of `members`, of its kind,
 * and every one not marked optional there. A first start reads every head of the library, and a copy of
 * each part of each head was a large share of the page's work there, all of it in fresh memory.
 */
function readsAsItStands(o: JsonObject, members: Members): boolean {
  const { names, kinds, optional, required } = members;
  let found = 0;
  let at = 0;
  for (const key in o) {
    const i = nameAt(names, key, at);
    if (i < 0 || !Object.hasOwn(o, key) || typeof o[key] !== kinds[i]) return false;
    if (!optional[i]) found += 1;
    at = i + 1;
  }
  return found === required;
}

/**
 * Where `key` is among `names`, looked for from `from` on and round again; -1 when it is not there. The
 * members of a part are looked for each from the one after the last found: where they come in the list's
 * order, or in name order as Norvu writes them, each is found within a step or two (a look-up by name in a
 * map or a set took about as long as the rest of a head's check).
 */
function nameAt(names: readonly string[], key: string, from: number): number {
  const count = names.length;
  let at = from < count ? from : 0;
  for (let steps = 0; steps < count; steps += 1) {
    if (names[at] === key) return at;
    at = at + 1 === count ? 0 : at + 1;
  }
  return -1;
}

/** A member of a part read as it stands: a list or a part of its own is then looked at by itself. */
interface Member {
  kind: 'string' | 'boolean' | 'object';
  optional?: true;
}

/** The members of a part read as it stands, each name's kind and whether it may be left out at its place. */
interface Members {
  names: readonly string[];
  kinds: readonly Member['kind'][];
  optional: readonly boolean[];
  required: number;
}

/** `readsAsItStands` for parts of these members. */
function standing(table: Record<string, Member>): (o: JsonObject) => boolean {
  const entries = Object.entries(table);
  const members: Members = {
    names: entries.map(([name]) => name),
    kinds: entries.map(([, member]) => member.kind),
    optional: entries.map(([, member]) => member.optional === true),
    required: entries.filter(([, member]) => !member.optional).length,
  };
  return (o) => readsAsItStands(o, members);
}

/** Whether `object` has members beyond `count` known ones that it was found to hold. */
function hasMoreMembers(object: JsonObject, count: number): boolean {
  let members = 0;
  for (const key in object) if (Object.hasOwn(object, key)) members += 1;
  return members > count;
}

/**
 * `target`, with the members of `object` it does not know kept in its `extra` when there are any. A file
 * Norvu wrote holds none, so the look is a plain walk over the member names, each looked for among the
 * known ones (`nameAt`): a long library's heads are read by the hundred thousand.
 */
function keep<T extends { extra?: JsonObject }>(target: T, object: JsonObject, known: readonly string[]): T {
  let extra: JsonObject | undefined;
  let at = 0;
  for (const key in object) {
    const i = nameAt(known, key, at);
    if (i >= 0) {
      at = i + 1;
      continue;
    }
    const value = object[key];
    if (value === null || value === undefined || !Object.hasOwn(object, key)) continue;
    // defineProperty keeps a member named "__proto__" as data instead of a prototype.
    Object.defineProperty((extra ??= {}), key, { value, enumerable: true, writable: true, configurable: true });
  }
  if (extra) target.extra = extra;
  return target;
}

/** Sets an optional member when it has a value, so that an absent one stays an absent key. */
function put<T extends object, K extends keyof T>(target: T, key: K, value: T[K] | undefined): void {
  if (value !== undefined) target[key] = value;
}

const ATTENDEE_KEYS = ['name', 'email', 'isMe'];
const attendeeAsItStands = standing({
  name: { kind: 'string', optional: true },
  email: { kind: 'string', optional: true },
  isMe: { kind: 'boolean' },
});
function readAttendee(o: JsonObject): Attendee {
  if (attendeeAsItStands(o)) return o as unknown as Attendee;
  const attendee = keep<Attendee>({ isMe: o.isMe === true }, o, ATTENDEE_KEYS);
  put(attendee, 'name', text(o.name));
  put(attendee, 'email', text(o.email));
  return attendee;
}

const EVENT_KEYS = ['id', 'title', 'start', 'end', 'attendees', 'location', 'notes', 'meetingURL', 'calendar'];
export function readCalendarEvent(value: JsonValue | undefined): CalendarEvent | undefined {
  if (!isObject(value)) return undefined;
  const id = text(value.id);
  const title = text(value.title);
  const start = readDate(value.start);
  const end = readDate(value.end);
  if (id === undefined || title === undefined || !start || !end) return undefined;
  const event = keep<CalendarEvent>(
    { id, title, start, end, attendees: eachObject(value.attendees, readAttendee, attendeeAsItStands) },
    value,
    EVENT_KEYS,
  );
  put(event, 'location', text(value.location));
  put(event, 'notes', text(value.notes));
  put(event, 'meetingURL', text(value.meetingURL));
  put(event, 'calendar', text(value.calendar));
  return event;
}

const eventMembersAsTheyStand = standing({
  id: { kind: 'string' },
  title: { kind: 'string' },
  start: { kind: 'string' },
  end: { kind: 'string' },
  attendees: { kind: 'object' },
  location: { kind: 'string', optional: true },
  notes: { kind: 'string', optional: true },
  meetingURL: { kind: 'string', optional: true },
  calendar: { kind: 'string', optional: true },
});

/**
 * The event of a head or record: the value itself, its times made dates in place, when it reads as it stands
 * (as every event Norvu wrote does); else read as `readCalendarEvent` reads it.
 */
function takeCalendarEvent(value: JsonValue | undefined): CalendarEvent | undefined {
  if (!isObject(value) || !eventMembersAsTheyStand(value) || !allAsTheyStand(value.attendees, attendeeAsItStands))
    return readCalendarEvent(value);
  const start = readDate(value.start);
  const end = readDate(value.end);
  if (!start || !end) return undefined;
  const event = value as unknown as CalendarEvent;
  event.start = start;
  event.end = end;
  return event;
}

const LINE_KEYS = ['speaker', 'text', 'at'];
function readLine(o: JsonObject): CallLine | undefined {
  const speaker = o.speaker;
  const text = o.text;
  if ((speaker !== 'you' && speaker !== 'them') || typeof text !== 'string') return undefined;
  const at = readDate(o.at);
  if (!at) return undefined;
  // Most lines hold just these three members: their copy skips looking for others to keep.
  return hasMoreMembers(o, 3) ? keep<CallLine>({ speaker, text, at }, o, LINE_KEYS) : { speaker, text, at };
}

/** The lines that read as lines; a long call holds thousands, so this is a plain loop. */
function readLines(value: JsonValue | undefined): CallLine[] {
  const lines: CallLine[] = [];
  if (!Array.isArray(value)) return lines;
  for (const item of value) {
    if (!isObject(item)) continue;
    const line = readLine(item);
    if (line) lines.push(line);
  }
  return lines;
}

const SUGGESTION_KEYS = ['at', 'prompt', 'say', 'more', 'notes', 'sources'];
function readSuggestion(o: JsonObject): CallSuggestion | undefined {
  const at = readDate(o.at);
  if (!at) return undefined;
  const suggestion = keep<CallSuggestion>(
    { at, say: text(o.say) ?? '', notes: texts(o.notes), sources: texts(o.sources) },
    o,
    SUGGESTION_KEYS,
  );
  put(suggestion, 'prompt', text(o.prompt));
  put(suggestion, 'more', text(o.more));
  return suggestion;
}

/**
 * The id of an action item written without one (by hand, or by another program): made from its place in
 * the list and its text, so that every read of the file (the list's head and the whole call) gives the
 * same id, a tick on either reaches the item, and the first edit writes that id.
 */
function placeId(place: number, itemText: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < itemText.length; i += 1) hash = Math.imul(hash ^ itemText.charCodeAt(i), 0x01000193);
  return `item-${place + 1}-${(hash >>> 0).toString(36)}`;
}

const ACTION_ITEM_KEYS = ['id', 'text', 'owner', 'due', 'done'];
const actionItemAsItStands = standing({
  id: { kind: 'string' },
  text: { kind: 'string' },
  owner: { kind: 'string', optional: true },
  due: { kind: 'string', optional: true },
  done: { kind: 'boolean' },
});
function readActionItem(o: JsonObject, place: number): ActionItem {
  if (actionItemAsItStands(o)) return o as unknown as ActionItem;
  const itemText = text(o.text) ?? '';
  const item = keep<ActionItem>(
    { id: text(o.id) ?? placeId(place, itemText), text: itemText, done: o.done === true },
    o,
    ACTION_ITEM_KEYS,
  );
  put(item, 'owner', text(o.owner));
  put(item, 'due', text(o.due));
  return item;
}

const IMPROVE_KEYS = ['moment', 'suggestion', 'betterLine'];
const improveAsItStands = standing({
  moment: { kind: 'string' },
  suggestion: { kind: 'string' },
  betterLine: { kind: 'string', optional: true },
});
function readImprove(o: JsonObject): ImproveEntry {
  if (improveAsItStands(o)) return o as unknown as ImproveEntry;
  const entry = keep<ImproveEntry>(
    { moment: text(o.moment) ?? '', suggestion: text(o.suggestion) ?? '' },
    o,
    IMPROVE_KEYS,
  );
  put(entry, 'betterLine', text(o.betterLine));
  return entry;
}

const COACHING_KEYS = ['wentWell', 'improve', 'missedQuestions', 'nextTime'];
export function readCoaching(value: JsonValue | undefined): Coaching | undefined {
  if (!isObject(value)) return undefined;
  return keep<Coaching>(
    {
      wentWell: texts(value.wentWell),
      improve: eachObject(value.improve, readImprove, improveAsItStands),
      missedQuestions: texts(value.missedQuestions),
      nextTime: texts(value.nextTime),
    },
    value,
    COACHING_KEYS,
  );
}

const SUMMARY_KEYS = [
  'overview',
  'keyPoints',
  'decisions',
  'actionItems',
  'followUps',
  'followUpEmail',
  'coaching',
  'generatedAt',
];
export function readCallSummary(value: JsonValue | undefined): CallSummary | undefined {
  if (!isObject(value)) return undefined;
  const summary = keep<CallSummary>(
    {
      overview: text(value.overview) ?? '',
      keyPoints: texts(value.keyPoints),
      decisions: texts(value.decisions),
      actionItems: eachObject(value.actionItems, readActionItem, actionItemAsItStands),
      followUps: texts(value.followUps),
      generatedAt: readDate(value.generatedAt) ?? new Date(),
    },
    value,
    SUMMARY_KEYS,
  );
  put(summary, 'followUpEmail', text(value.followUpEmail));
  put(summary, 'coaching', readCoaching(value.coaching));
  return summary;
}

const summaryMembersAsTheyStand = standing({
  overview: { kind: 'string' },
  keyPoints: { kind: 'object' },
  decisions: { kind: 'object' },
  actionItems: { kind: 'object' },
  followUps: { kind: 'object' },
  followUpEmail: { kind: 'string', optional: true },
  coaching: { kind: 'object', optional: true },
  generatedAt: { kind: 'string' },
});
const coachingMembersAsTheyStand = standing({
  wentWell: { kind: 'object' },
  improve: { kind: 'object' },
  missedQuestions: { kind: 'object' },
  nextTime: { kind: 'object' },
});

/** Whether a summary's coaching reads as it stands: its lists all there, each holding what it should. */
function coachingAsItStands(value: JsonValue | undefined): boolean {
  return (
    isObject(value) &&
    coachingMembersAsTheyStand(value) &&
    allTexts(value.wentWell) &&
    allAsTheyStand(value.improve, improveAsItStands) &&
    allTexts(value.missedQuestions) &&
    allTexts(value.nextTime)
  );
}

/**
 * The summary of a head or record: the value itself, its time made a date in place, when it reads as it
 * stands (as every summary Norvu wrote does); else read as `readCallSummary` reads it.
 */
function takeCallSummary(value: JsonValue | undefined): CallSummary | undefined {
  if (
    !isObject(value) ||
    !summaryMembersAsTheyStand(value) ||
    !allTexts(value.keyPoints) ||
    !allTexts(value.decisions) ||
    !allAsTheyStand(value.actionItems, actionItemAsItStands) ||
    !allTexts(value.followUps) ||
    (value.coaching !== undefined && !coachingAsItStands(value.coaching))
  )
    return readCallSummary(value);
  const generatedAt = readDate(value.generatedAt);
  if (!generatedAt) return readCallSummary(value);
  const summary = value as unknown as CallSummary;
  summary.generatedAt = generatedAt;
  return summary;
}

const RECORD_KEYS = [
  'id',
  'title',
  'startedAt',
  'endedAt',
  'app',
  'event',
  'brief',
  'persona',
  'pack',
  'template',
  'lines',
  'suggestions',
  'notes',
  'summary',
  'folders',
];

/**
 * Gives `record` its lines on first use: a call's lines are most of its file, and neither the list
 * of calls nor most of the page ever looks at them. They read exactly as `readLines` reads them at
 * once, and then stay a plain member; storing lines replaces them as it would any member. The
 * member keeps its place among the others.
 */
function linesOnFirstUse(record: CallRecord, raw: JsonValue | undefined): void {
  const settle = (target: object, lines: CallLine[]): void => {
    Object.defineProperty(target, 'lines', { value: lines, enumerable: true, writable: true, configurable: true });
  };
  Object.defineProperty(record, 'lines', {
    get(): CallLine[] {
      const lines = readLines(raw);
      settle(record, lines);
      return lines;
    },
    set(this: object, lines: CallLine[]) {
      settle(this, lines);
    },
    enumerable: true,
    configurable: true,
  });
}

/**
 * Reads a parsed "call.json" value; throws "Not a call file" when it has no identity. The parts that read
 * as they stand become the record's own, their times made dates in place: a value is read once.
 */
export function readCallRecord(value: JsonValue): CallRecord {
  return readRecord(value, false);
}

/**
 * A call's head from the value of its "call.json": the record as `readCallRecord` reads it, without lines
 * and suggestions (which are not read at all), its members in the same order; it takes the value's parts
 * as `readCallRecord` does. A summary the program set apart (the value then has none) is read on first use.
 */
export function readCallHead(value: JsonValue, summary?: SummaryText): CallHead {
  const { id, title, startedAt, object } = identity(value);
  const head: CallHead = { id, title, startedAt, brief: text(object.brief) ?? '', notes: text(object.notes) ?? '' };
  return rest(head, object, summary && object.summary === undefined ? new SummaryFromText(summary) : undefined);
}

/**
 * A summary read from its text once, when first asked for; a text that does not parse reads as none. The text
 * (a part of the program's whole answer, which stays in memory while any of its summaries is unread) is let
 * go once read.
 */
class SummaryFromText implements SummaryApart {
  readonly openItems: number;
  private source: SummaryText | undefined;
  private value: CallSummary | undefined;

  constructor(source: SummaryText) {
    this.source = source;
    this.openItems = source.openItems;
  }

  plainText(): string | undefined {
    if (!this.source) return undefined;
    const { text, from, to } = this.source;
    const json = text.slice(from, to);
    return json.includes('\\u') ? undefined : json;
  }

  summary(): CallSummary | undefined {
    if (this.source) {
      const { text, from, to } = this.source;
      this.source = undefined;
      try {
        this.value = takeCallSummary(JSON.parse(text.slice(from, to)) as JsonValue);
      } catch {
        this.value = undefined;
      }
    }
    return this.value;
  }
}

function identity(value: JsonValue): { id: string; title: string; startedAt: Date; object: JsonObject } {
  if (!isObject(value)) throw new Error(NOT_A_CALL_FILE);
  const id = text(value.id);
  const title = text(value.title);
  const startedAt = readDate(value.startedAt);
  if (id === undefined || title === undefined || !startedAt) throw new Error(NOT_A_CALL_FILE);
  return { id, title, startedAt, object: value };
}

/** The members after the first ones: those not known kept as they are, then the optional ones present. */
function rest<T extends CallHead>(target: T, value: JsonObject, summaryApart?: SummaryApart): T {
  const head: CallHead = keep<T>(target, value, RECORD_KEYS);
  put(head, 'endedAt', readDate(value.endedAt));
  put(head, 'app', text(value.app));
  put(head, 'event', takeCalendarEvent(value.event));
  put(head, 'persona', text(value.persona));
  put(head, 'pack', text(value.pack));
  put(head, 'template', text(value.template));
  if (summaryApart) summaryOnFirstUse(head, summaryApart);
  else put(head, 'summary', takeCallSummary(value.summary));
  put(head, 'folders', Array.isArray(value.folders) ? texts(value.folders) : undefined);
  return target;
}

function readRecord(value: JsonValue, lazyLines: boolean): CallRecord {
  const { id, title, startedAt, object } = identity(value);
  const record = rest<CallRecord>(
    {
      id,
      title,
      startedAt,
      brief: text(object.brief) ?? '',
      lines: lazyLines ? [] : readLines(object.lines),
      suggestions: eachObject(object.suggestions, readSuggestion).filter((s) => s !== undefined),
      notes: text(object.notes) ?? '',
    },
    object,
  );
  if (lazyLines) linesOnFirstUse(record, object.lines);
  return record;
}

/** The JSON value of a "call.json" text, without the byte-order mark some editors put before it. */
export function callFileValue(text: string): JsonValue {
  return JSON.parse(callJsonText(text)) as JsonValue;
}

/**
 * Reads "call.json" text: a JSON syntax error, or "Not a call file", refuses it. The whole text is
 * parsed, so a broken file is refused here as before; only turning its lines into records waits.
 */
export function parseCallFile(text: string): CallRecord {
  return readRecord(callFileValue(text), true);
}
