// Answer cards and the text form of a pack's "cards.json".
import { type JsonObject, type JsonValue, type Kept, type WritableJson, writeCallJson } from '../record';
import { newId } from '../../foundation/ids';

export type CardStatus = 'suggested' | 'dismissed';

export interface AnswerCard extends Kept {
  id: string;
  /** The question as a caller asks it. */
  question: string;
  /** Other ways people ask it. */
  alternates: string[];
  /** Exactly what the user says. */
  answer: string;
  /** A fact to have ready. */
  note?: string;
  /** The pack file the answer came from, or "Calls". */
  source?: string;
  /** Absent means approved. */
  status?: CardStatus;
  fromCallID?: string;
  askedAt?: Date;
}

/** askedAt is kept in the file as seconds since 2001-01-01T00:00:00Z. */
export const REFERENCE_EPOCH_MS = Date.UTC(2001, 0, 1);

export type CardsText = { ok: true; cards: AnswerCard[] } | { ok: false; problem: string };

const KNOWN_KEYS = new Set([
  'id',
  'question',
  'alternates',
  'answer',
  'note',
  'source',
  'status',
  'fromCallID',
  'askedAt',
]);

function isObject(value: JsonValue | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readAskedAt(value: JsonValue | undefined): Date | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return new Date(REFERENCE_EPOCH_MS + value * 1000);
  if (typeof value !== 'string') return undefined;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : new Date(ms);
}

function keptKeys(entry: JsonObject): JsonObject | undefined {
  let extra: JsonObject | undefined;
  for (const key of Object.keys(entry)) {
    const value = entry[key];
    if (KNOWN_KEYS.has(key) || value === null || value === undefined) continue;
    // defineProperty keeps a member named "__proto__" as data instead of a prototype.
    Object.defineProperty((extra ??= {}), key, { value, enumerable: true, writable: true, configurable: true });
  }
  return extra;
}

function readCard(entry: JsonObject, question: string, answer: string): AnswerCard {
  const card: AnswerCard = {
    id: typeof entry.id === 'string' ? entry.id : newId(),
    question,
    alternates: Array.isArray(entry.alternates)
      ? entry.alternates.filter((a): a is string => typeof a === 'string')
      : [],
    answer,
  };
  if (typeof entry.note === 'string') card.note = entry.note;
  if (typeof entry.source === 'string') card.source = entry.source;
  if (typeof entry.status === 'string') card.status = entry.status === 'dismissed' ? 'dismissed' : 'suggested';
  if (typeof entry.fromCallID === 'string') card.fromCallID = entry.fromCallID;
  const askedAt = readAskedAt(entry.askedAt);
  if (askedAt) card.askedAt = askedAt;
  const extra = keptKeys(entry);
  if (extra) card.extra = extra;
  return card;
}

/**
 * Reads a cards file, telling an empty one (no cards, safe to write) from one that holds
 * something this reader cannot take (which a save must not replace).
 */
export function readCardsText(text: string | null | undefined): CardsText {
  if (!text || text.trim() === '') return { ok: true, cards: [] };
  let json: JsonValue;
  try {
    json = JSON.parse(text) as JsonValue;
  } catch {
    return { ok: false, problem: 'cards.json is not valid JSON' };
  }
  if (!Array.isArray(json)) return { ok: false, problem: 'cards.json does not hold a list of cards' };
  const cards: AnswerCard[] = [];
  for (const [index, entry] of json.entries()) {
    const question = isObject(entry) ? entry.question : undefined;
    const answer = isObject(entry) ? entry.answer : undefined;
    if (!isObject(entry) || typeof question !== 'string' || typeof answer !== 'string') {
      return { ok: false, problem: `card ${index + 1} in cards.json has no question or answer` };
    }
    cards.push(readCard(entry, question, answer));
  }
  return { ok: true, cards };
}

/** The cards of a file; anything unreadable reads as no cards. */
export function parseCards(text: string | null | undefined): AnswerCard[] {
  const read = readCardsText(text);
  return read.ok ? read.cards : [];
}

function cardJson(card: AnswerCard): { [key: string]: WritableJson } {
  return {
    ...card.extra,
    id: card.id,
    question: card.question,
    alternates: card.alternates,
    answer: card.answer,
    note: card.note,
    source: card.source,
    status: card.status,
    fromCallID: card.fromCallID,
    askedAt: card.askedAt && (card.askedAt.getTime() - REFERENCE_EPOCH_MS) / 1000,
  };
}

/** The call file form, except that "/" is left as it is so URLs stay readable. */
export function serializeCards(cards: readonly AnswerCard[]): string {
  return writeCallJson(cards.map(cardJson), { escapeSlash: false });
}

export function newCard(): AnswerCard {
  return { id: newId(), question: '', alternates: [], answer: '' };
}

export function isApproved(card: AnswerCard): boolean {
  return card.status === undefined;
}
