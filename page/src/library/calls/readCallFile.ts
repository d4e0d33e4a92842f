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
import { newId } from '../../foundation/ids';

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

/**
 * The time of "YYYY-MM-DDTHH:MM:SSZ", the form every saved time takes, read without Date.parse
 * (a large part of reading a long call); NaN for any other text, which Date.parse then reads.
 * Days past the 28th go to Date.parse too, which knows the lengths of the months, and so do years
 * before 100, which Date.UTC would read as 1900 to 1999.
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
  if (century < 1 || year < 0 || month < 1 || month > 12 || day < 1 || day > 28) return NaN;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return NaN;
  return Date.UTC(century * 100 + year, month - 1, day, hours, minutes, seconds);
}

export function readDate(value: JsonValue | undefined): Date | undefined {
  if (typeof value !== 'string') return undefined;
  let ms = isoSecondsTime(value);
  if (Number.isNaN(ms)) ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : new Date(ms);
}

function texts(value: JsonValue | undefined): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function objects(value: JsonValue | undefined): JsonObject[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

/** Whether `object` has members beyond `count` known ones that it was found to hold. */
function hasMoreMembers(object: JsonObject, count: number): boolean {
  let members = 0;
  for (const key in object) if (Object.hasOwn(object, key)) members += 1;
  return members > count;
}

/** `target`, with the members of `object` it does not know kept in its `extra` when there are any. */
function keep<T extends { extra?: JsonObject }>(target: T, object: JsonObject, known: ReadonlySet<string>): T {
  let extra: JsonObject | undefined;
  for (const key of Object.keys(object)) {
    const value = object[key];
    if (known.has(key) || value === null || value === undefined) continue;
    // defineProperty keeps a member named "__proto__" as data instead of a prototype.
    Object.defineProperty((extra ??= {}), key, { value, enumerable: true, writable: true, configurable: true });
  }
  if (extra) target.extra = extra;
  return target;
}

/** Adds the optional members that are present, so absent ones stay absent keys. */
function optional<T extends object>(target: T, members: Partial<T>): T {
  for (const key in members) {
    const value = members[key];
    if (value !== undefined) (target as Record<string, unknown>)[key] = value;
  }
  return target;
}

const ATTENDEE_KEYS = new Set(['name', 'email', 'isMe']);
function readAttendee(o: JsonObject): Attendee {
  return optional<Attendee>(keep<Attendee>({ isMe: o.isMe === true }, o, ATTENDEE_KEYS), {
    name: text(o.name),
    email: text(o.email),
  });
}

const EVENT_KEYS = new Set(['id', 'title', 'start', 'end', 'attendees', 'location', 'notes', 'meetingURL', 'calendar']);
export function readCalendarEvent(value: JsonValue | undefined): CalendarEvent | undefined {
  if (!isObject(value)) return undefined;
  const id = text(value.id);
  const title = text(value.title);
  const start = readDate(value.start);
  const end = readDate(value.end);
  if (id === undefined || title === undefined || !start || !end) return undefined;
  return optional<CalendarEvent>(
    keep<CalendarEvent>(
      { id, title, start, end, attendees: objects(value.attendees).map(readAttendee) },
      value,
      EVENT_KEYS,
    ),
    {
      location: text(value.location),
      notes: text(value.notes),
      meetingURL: text(value.meetingURL),
      calendar: text(value.calendar),
    },
  );
}

const LINE_KEYS = new Set(['speaker', 'text', 'at']);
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

const SUGGESTION_KEYS = new Set(['at', 'prompt', 'say', 'more', 'notes', 'sources']);
function readSuggestion(o: JsonObject): CallSuggestion | undefined {
  const at = readDate(o.at);
  if (!at) return undefined;
  return optional<CallSuggestion>(
    keep<CallSuggestion>(
      { at, say: text(o.say) ?? '', notes: texts(o.notes), sources: texts(o.sources) },
      o,
      SUGGESTION_KEYS,
    ),
    { prompt: text(o.prompt), more: text(o.more) },
  );
}

const ACTION_ITEM_KEYS = new Set(['id', 'text', 'owner', 'due', 'done']);
function readActionItem(o: JsonObject): ActionItem {
  return optional<ActionItem>(
    keep<ActionItem>(
      { id: text(o.id) ?? newId(), text: text(o.text) ?? '', done: o.done === true },
      o,
      ACTION_ITEM_KEYS,
    ),
    { owner: text(o.owner), due: text(o.due) },
  );
}

const IMPROVE_KEYS = new Set(['moment', 'suggestion', 'betterLine']);
function readImprove(o: JsonObject): ImproveEntry {
  return optional<ImproveEntry>(
    keep<ImproveEntry>({ moment: text(o.moment) ?? '', suggestion: text(o.suggestion) ?? '' }, o, IMPROVE_KEYS),
    { betterLine: text(o.betterLine) },
  );
}

const COACHING_KEYS = new Set(['wentWell', 'improve', 'missedQuestions', 'nextTime']);
export function readCoaching(value: JsonValue | undefined): Coaching | undefined {
  if (!isObject(value)) return undefined;
  return keep<Coaching>(
    {
      wentWell: texts(value.wentWell),
      improve: objects(value.improve).map(readImprove),
      missedQuestions: texts(value.missedQuestions),
      nextTime: texts(value.nextTime),
    },
    value,
    COACHING_KEYS,
  );
}

const SUMMARY_KEYS = new Set([
  'overview',
  'keyPoints',
  'decisions',
  'actionItems',
  'followUps',
  'followUpEmail',
  'coaching',
  'generatedAt',
]);
export function readCallSummary(value: JsonValue | undefined): CallSummary | undefined {
  if (!isObject(value)) return undefined;
  return optional<CallSummary>(
    keep<CallSummary>(
      {
        overview: text(value.overview) ?? '',
        keyPoints: texts(value.keyPoints),
        decisions: texts(value.decisions),
        actionItems: objects(value.actionItems).map(readActionItem),
        followUps: texts(value.followUps),
        generatedAt: readDate(value.generatedAt) ?? new Date(),
      },
      value,
      SUMMARY_KEYS,
    ),
    { followUpEmail: text(value.followUpEmail), coaching: readCoaching(value.coaching) },
  );
}

const RECORD_KEYS = new Set([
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
]);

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

/** Reads a parsed "call.json" value; throws "Not a call file" when it has no identity. */
export function readCallRecord(value: JsonValue): CallRecord {
  return readRecord(value, false);
}

/**
 * A call's head from the value of its "call.json": the record as `readCallRecord` reads it, without lines
 * and suggestions (which are not read at all), its members in the same order.
 */
export function readCallHead(value: JsonValue): CallHead {
  const { id, title, startedAt, object } = identity(value);
  const head: CallHead = { id, title, startedAt, brief: text(object.brief) ?? '', notes: text(object.notes) ?? '' };
  return rest(head, object);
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
function rest<T extends CallHead>(target: T, value: JsonObject): T {
  return optional<T>(keep<T>(target, value, RECORD_KEYS), {
    endedAt: readDate(value.endedAt),
    app: text(value.app),
    event: readCalendarEvent(value.event),
    persona: text(value.persona),
    pack: text(value.pack),
    template: text(value.template),
    summary: readCallSummary(value.summary),
    folders: Array.isArray(value.folders) ? texts(value.folders) : undefined,
  } as Partial<T>);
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
      suggestions: objects(object.suggestions).flatMap((o) => readSuggestion(o) ?? []),
      notes: text(object.notes) ?? '',
    },
    object,
  );
  if (lazyLines) linesOnFirstUse(record, object.lines);
  return record;
}

/**
 * Reads "call.json" text: a JSON syntax error, or "Not a call file", refuses it. The whole text is
 * parsed, so a broken file is refused here as before; only turning its lines into records waits.
 */
export function parseCallFile(text: string): CallRecord {
  return readRecord(JSON.parse(text) as JsonValue, true);
}
