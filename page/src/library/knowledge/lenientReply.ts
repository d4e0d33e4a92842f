// The lenient reader of model replies that hold JSON: the post-call notes and the answer cards.
// Models wrap JSON in prose or code fences and replies get cut off at the output limit, so the
// first object is found by its brackets and a cut one is closed again rather than thrown away.
import type { ActionItem, CallSummary, Coaching, ImproveEntry, JsonObject, JsonValue } from '../record';
import { newId } from '../../foundation/ids';
import { coachingEmpty, cutChars } from '../../foundation/strings';

/** How many of the last commas a repair tries cutting at before it gives up. */
const REPAIR_COMMAS = 40;
export const TITLE_LIMIT = 80;

export function isJsonObject(value: JsonValue | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The JSON value of a text, or nothing when it does not parse. */
export function parseJson(text: string): JsonValue | undefined {
  try {
    return JSON.parse(text) as JsonValue;
  } catch {
    return undefined;
  }
}

/**
 * The index of the bracket that closes the "{" or "[" at `start`, skipping string contents and
 * escaped characters; -1 when the text ends first.
 */
export function closingIndex(text: string, start: number): number {
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (ch === '\\') i++;
      else if (ch === '"') inString = false;
    } else if (ch === '"') {
      inString = true;
    } else if (ch === '{' || ch === '[') {
      depth++;
    } else if (ch === '}' || ch === ']') {
      depth--;
      if (depth === 0) return i;
    }
  }
  return -1;
}

/** Closes a JSON text that was cut off; the object it then holds, or nothing. */
export function repairJson(text: string): JsonObject | undefined {
  const closers: string[] = [];
  const commas: { at: number; closers: string[] }[] = [];
  let inString = false;
  let escaped = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
    } else if (ch === '"') {
      inString = true;
    } else if (ch === '{') {
      closers.push('}');
    } else if (ch === '[') {
      closers.push(']');
    } else if (ch === '}' || ch === ']') {
      closers.pop();
    } else if (ch === ',') {
      commas.push({ at: i, closers: [...closers] });
    }
  }
  const closing = (stack: string[]): string => [...stack].reverse().join('');
  let whole = escaped ? text.slice(0, -1) : text;
  if (inString) whole += '"';
  const closed = parseJson(whole + closing(closers));
  if (isJsonObject(closed)) return closed;
  for (const comma of commas.slice(-REPAIR_COMMAS).reverse()) {
    const cut = parseJson(text.slice(0, comma.at) + closing(comma.closers));
    if (isJsonObject(cut)) return cut;
  }
  return undefined;
}

/** The first JSON object of a reply; repaired is true when no complete object was found. */
export function firstJsonObject(reply: string): { object: JsonObject; repaired: boolean } | undefined {
  const start = reply.indexOf('{');
  if (start < 0) return undefined;
  const end = closingIndex(reply, start);
  if (end >= 0) {
    const whole = parseJson(reply.slice(start, end + 1));
    if (isJsonObject(whole)) return { object: whole, repaired: false };
  }
  const repaired = repairJson(reply.slice(start));
  return repaired && { object: repaired, repaired: true };
}

/** A trimmed text; empty or the word "null" counts as absent. */
export function cleanText(value: JsonValue | undefined): string | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  return text === '' || text.toLowerCase() === 'null' ? undefined : text;
}

/** A list of texts: a lone text, the strings of a list, and the "text" members of its objects. */
export function textList(value: JsonValue | undefined): string[] {
  const entries = typeof value === 'string' ? [value] : Array.isArray(value) ? value : [];
  return entries.flatMap((entry) => {
    const text = cleanText(isJsonObject(entry) ? entry.text : entry);
    return text === undefined ? [] : [text];
  });
}

const OWNER_ME = new Set(['me', 'you', 'user', 'the user', 'i']);
const OWNER_THEM = new Set(['them', 'they', 'other side']);

/** The owner of an action item as the notes keep it: "me", "them" or a name as written. */
export function ownerWord(owner: string): string {
  const word = owner.toLowerCase();
  if (OWNER_ME.has(word)) return 'me';
  if (OWNER_THEM.has(word)) return 'them';
  return owner;
}

/** The camelCase member, else its snake_case spelling. */
function member(object: JsonObject, camel: string, snake?: string): JsonValue | undefined {
  const value = object[camel];
  if (value !== undefined && value !== null) return value;
  return snake === undefined ? undefined : object[snake];
}

function actionItem(entry: JsonValue): ActionItem | undefined {
  if (typeof entry === 'string') {
    const text = cleanText(entry);
    return text === undefined ? undefined : { id: newId(), text, done: false };
  }
  if (!isJsonObject(entry)) return undefined;
  const text = cleanText(entry.text) ?? cleanText(entry.task);
  if (text === undefined) return undefined;
  const item: ActionItem = { id: newId(), text, done: false };
  const owner = cleanText(entry.owner);
  if (owner !== undefined) item.owner = ownerWord(owner);
  const due = cleanText(entry.due);
  if (due !== undefined) item.due = due;
  return item;
}

function entries(value: JsonValue | undefined): JsonValue[] {
  return Array.isArray(value) ? value : value === undefined || value === null ? [] : [value];
}

const QUOTES_AROUND = /^["“”]+|["“”]+$/g;

function improveEntry(entry: JsonValue): ImproveEntry | undefined {
  if (!isJsonObject(entry)) return undefined;
  const suggestion = cleanText(entry.suggestion) ?? cleanText(entry.instead);
  if (suggestion === undefined) return undefined;
  const improve: ImproveEntry = { moment: cleanText(entry.moment) ?? '', suggestion };
  const line = cleanText(member(entry, 'betterLine', 'better_line'))
    ?.replace(QUOTES_AROUND, '')
    .trim();
  if (line) improve.betterLine = line;
  return improve;
}

function readCoaching(value: JsonValue | undefined): Coaching | undefined {
  if (!isJsonObject(value)) return undefined;
  const coaching: Coaching = {
    wentWell: textList(member(value, 'wentWell', 'went_well')),
    improve: entries(value.improve).flatMap((entry) => improveEntry(entry) ?? []),
    missedQuestions: textList(member(value, 'missedQuestions', 'missed_questions')),
    nextTime: textList(member(value, 'nextTime', 'next_time')),
  };
  return coachingEmpty(coaching) ? undefined : coaching;
}

const TITLE_MARKS = /^["'.]+|["'.]+$/g;

function suggestedTitle(value: JsonValue | undefined): string | undefined {
  const title = cutChars((cleanText(value) ?? '').replace(TITLE_MARKS, '').trim(), TITLE_LIMIT).trim();
  return title === '' ? undefined : title;
}

export interface ParsedNotes {
  summary: CallSummary;
  suggestedTitle?: string;
  /** No complete JSON object was found: the notes are what came before a cut. */
  repaired: boolean;
}

/** The notes a reply holds, or nothing when it holds no usable notes. */
export function parseNotes(reply: string, now: Date): ParsedNotes | undefined {
  const found = firstJsonObject(reply);
  if (!found) return undefined;
  const { object } = found;
  const summary: CallSummary = {
    overview: cleanText(object.overview) ?? '',
    keyPoints: textList(member(object, 'keyPoints', 'key_points')),
    decisions: textList(object.decisions),
    actionItems: entries(member(object, 'actionItems', 'action_items')).flatMap((entry) => actionItem(entry) ?? []),
    followUps: textList(member(object, 'followUps', 'follow_ups')),
    generatedAt: now,
  };
  const email = cleanText(member(object, 'followUpEmail', 'follow_up_email'));
  if (email !== undefined) summary.followUpEmail = email;
  const coaching = readCoaching(object.coaching);
  if (coaching) summary.coaching = coaching;
  const empty =
    summary.overview === '' &&
    summary.keyPoints.length === 0 &&
    summary.actionItems.length === 0 &&
    summary.decisions.length === 0;
  if (empty) return undefined;
  const notes: ParsedNotes = { summary, repaired: found.repaired };
  const title = suggestedTitle(object.title);
  if (title !== undefined) notes.suggestedTitle = title;
  return notes;
}
