// The selection stage's reply: verbatim quotes from named sources, checked strictly before any answer
// is written from them.
import { fitsGraphemes } from '../text/graphemes';
import type { PromptDefinition } from '../text/promptPack';
import { EvidenceSelectionError, type EvidenceInput } from './evidenceInput';

export const ANSWERABILITY = ['supported', 'partial', 'unknown', 'hypothetical'] as const;
export const TONES = ['neutral', 'casual', 'formal'] as const;
export const UNCERTAINTIES = ['detail', 'intent', 'question'] as const;

export type Answerability = (typeof ANSWERABILITY)[number];
export type Tone = (typeof TONES)[number];
export type Uncertainty = (typeof UNCERTAINTIES)[number];

export interface SelectedFact {
  source: string;
  quote: string;
}

export interface Selection {
  subject: string;
  question: string;
  answerability: Answerability;
  facts: SelectedFact[];
  unknown: string;
  tone: Tone;
  uncertainty: Uncertainty;
}

const FENCE = '```';

function fail(): never {
  throw new EvidenceSelectionError();
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function oneOf<T extends string>(values: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (values as readonly string[]).includes(value);
}

/** Text within its limit, else the check fails. */
function text(value: unknown, limit: number): string {
  if (typeof value !== 'string' || !fitsGraphemes(value, limit)) fail();
  return value;
}

/** An optional enum: absent or null takes the default. */
function choice<T extends string>(values: readonly T[], value: unknown, fallback: T): T {
  if (value === undefined || value === null) return fallback;
  if (!oneOf(values, value)) fail();
  return value;
}

/** Quotes are compared as text, not as layout: line breaks and repeated blanks do not count. */
export function normalizeQuoteText(value: string): string {
  return value.normalize('NFC').replace(/\s+/g, ' ').trim();
}

/** The reply without a code fence around it. */
function unfenced(reply: string): string {
  const trimmed = reply.trim();
  const lineEnd = trimmed.indexOf('\n');
  if (trimmed.startsWith(FENCE) && lineEnd >= 0 && trimmed.endsWith(FENCE)) {
    return trimmed.slice(lineEnd + 1, trimmed.length - FENCE.length).trim();
  }
  return trimmed;
}

/**
 * Checks a selection against its input: the fields and their limits, and every quote found word for
 * word (up to white space) in the source it names.
 */
export function checkSelection(value: unknown, input: EvidenceInput, definition: PromptDefinition): Selection {
  const limits = definition.evidenceSelection;
  if (!isRecord(value)) fail();
  const subject = text(value.subject, limits.maxSubjectCharacters);
  if (subject.trim() === '') fail();
  const question = text(value.question, definition.liveChatContext.maxTranscriptCharacters);
  const unknown = text(value.unknown, limits.maxUnknownCharacters);
  const tone = choice(TONES, value.tone, 'neutral');
  const uncertainty = choice(UNCERTAINTIES, value.uncertainty, 'detail');
  const { answerability } = value;
  if (!oneOf(ANSWERABILITY, answerability)) fail();
  const { facts } = value;
  if (!Array.isArray(facts) || facts.length > limits.maxFacts) fail();
  if ((answerability === 'partial' || answerability === 'unknown') && unknown.trim() === '') fail();

  const sources = new Map<string, string>();
  for (const source of input.sources) {
    if (sources.has(source.id)) fail();
    sources.set(source.id, source.text);
  }
  const normalized = new Map<string, string>();
  const checked = facts.map((fact: unknown): SelectedFact => {
    if (!isRecord(fact) || typeof fact.source !== 'string' || typeof fact.quote !== 'string') fail();
    const { source, quote } = fact;
    if (quote.trim() === '' || !fitsGraphemes(quote, limits.maxQuoteCharacters)) fail();
    const sourceText = sources.get(source);
    if (sourceText === undefined) fail();
    let haystack = normalized.get(source);
    if (haystack === undefined) {
      haystack = normalizeQuoteText(sourceText);
      normalized.set(source, haystack);
    }
    if (!haystack.includes(normalizeQuoteText(quote))) fail();
    return { source, quote };
  });
  return { subject, question, answerability, facts: checked, unknown, tone, uncertainty };
}

/** Reads and checks the selection stage's reply; any fault raises EvidenceSelectionError. */
export function parseSelection(reply: string, input: EvidenceInput, definition: PromptDefinition): Selection {
  if (!fitsGraphemes(reply, definition.evidenceSelection.maxResponseCharacters)) fail();
  let value: unknown;
  try {
    value = JSON.parse(unfenced(reply));
  } catch {
    fail();
  }
  return checkSelection(value, input, definition);
}
