// What a grounded answer may draw on, fitted into the selection stage's budgets. Budgets count grapheme
// clusters, so an emoji or an accented letter costs one, as the user sees it.
import { cutGraphemes, fitsGraphemes, graphemeCount, graphemeOffset, lastGraphemes } from '../text/graphemes';
import type { PromptDefinition } from '../text/promptPack';

export type SourceKind =
  | 'conversation'
  | 'about-user'
  | 'call-context'
  | 'approved-card'
  | 'document'
  | 'candidate'
  | 'target-role'
  | 'story'
  | 'note';

export interface EvidenceSource {
  id: string;
  title: string;
  kind: SourceKind;
  text: string;
}

/** Sent to the selection stage as JSON, in this key order. */
export interface EvidenceInput {
  question: string;
  /** The transcript (YOU:/THEM: lines). */
  conversation: string;
  sources: EvidenceSource[];
  /** How the user wants to sound. */
  preferences: string;
  /** Interview only: revision intent and rejected examples. */
  taskContext?: string;
}

export const CONVERSATION_ID = 'conversation';

/** Raised by every failed check of the evidence stages; the user sees its message. */
export class EvidenceSelectionError extends Error {
  constructor() {
    super("Couldn't verify the source details for this answer. Try again.");
    this.name = 'EvidenceSelectionError';
  }
}

const BLANK_LINE = /\n[^\S\n]*\n/g;

/** Where the last match of pattern starts in text, or -1. */
function lastMatch(text: string, pattern: RegExp): number {
  let at = -1;
  for (const match of text.matchAll(pattern)) at = match.index;
  return at;
}

/**
 * The first budget clusters of a longer text, cut back to a paragraph end (else a line end) so a source
 * never stops mid-sentence, unless that would throw away more than half of the budget: then it stays
 * at the budget, at its last white space when that also keeps at least half.
 */
export function cutToBudget(text: string, budget: number): string {
  const cut = text.slice(0, graphemeOffset(text, budget));
  const keepsHalf = (end: number) => end > 0 && fitsGraphemes(cut.slice(end), Math.floor(budget / 2));
  const paragraph = lastMatch(cut, BLANK_LINE);
  if (paragraph >= 0) return keepsHalf(paragraph) ? cut.slice(0, paragraph) : atWhiteSpace(cut, keepsHalf);
  const line = cut.lastIndexOf('\n');
  if (line >= 0) return keepsHalf(line) ? cut.slice(0, line) : atWhiteSpace(cut, keepsHalf);
  return cut;
}

function atWhiteSpace(cut: string, keepsHalf: (end: number) => boolean): string {
  const space = lastMatch(cut, /\s/g);
  return space >= 0 && keepsHalf(space) ? cut.slice(0, space) : cut;
}

/** Every source needs an id of its own; "conversation" is the transcript's. */
export function checkSourceIds(sources: readonly EvidenceSource[]): void {
  const seen = new Set<string>();
  for (const source of sources) {
    const reserved = source.id === CONVERSATION_ID && source.kind !== 'conversation';
    if (source.id === '' || reserved || seen.has(source.id)) throw new EvidenceSelectionError();
    seen.add(source.id);
  }
}

/**
 * Fits an input into the budgets: the conversation (last 24,000) becomes the first source; the other
 * sources share what is left of 48,000 in order, a target role has 12,000 of its own and goes last.
 * A source id that is empty, repeated or "conversation" fails before anything is sent.
 */
export function fitSources(input: EvidenceInput, definition: PromptDefinition): EvidenceInput {
  const limits = definition.evidenceSelection;
  const conversation = lastGraphemes(input.conversation, definition.liveChatContext.maxTranscriptCharacters);
  const budgets = {
    shared: Math.max(0, limits.maxSourceCharacters - graphemeCount(conversation)),
    role: limits.maxRoleSourceCharacters,
  };
  if (input.sources.some((source) => source.id === CONVERSATION_ID)) throw new EvidenceSelectionError();
  checkSourceIds(input.sources);
  const kept: EvidenceSource[] = [];
  const roles: EvidenceSource[] = [];
  for (const source of input.sources) {
    const pool = source.kind === 'target-role' ? 'role' : 'shared';
    const budget = budgets[pool];
    if (source.text.trim() === '' || budget <= 0) continue;
    const length = graphemeCount(source.text);
    const text = length <= budget ? source.text : cutToBudget(source.text, budget);
    if (text.trim() === '') continue;
    budgets[pool] -= text === source.text ? length : graphemeCount(text);
    (pool === 'role' ? roles : kept).push({ ...source, text });
  }
  const sources: EvidenceSource[] = [];
  if (conversation !== '') {
    sources.push({ id: CONVERSATION_ID, title: 'Actual conversation', kind: 'conversation', text: conversation });
  }
  sources.push(...kept, ...roles);
  const fitted: EvidenceInput = {
    question: input.question,
    conversation,
    sources,
    preferences: cutGraphemes(input.preferences, limits.maxPreferencesCharacters),
  };
  if (input.taskContext !== undefined) fitted.taskContext = input.taskContext;
  return fitted;
}
