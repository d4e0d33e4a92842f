// Answers grounded in the user's own material, in two model requests: the selection stage picks
// verbatim quotes (checked here), the answer stage writes only from them. A personal detail the
// sources do not establish gets a fixed clarifying reply instead of an answer.
import { cutGraphemes, fitsGraphemes } from '../text/graphemes';
import type { PromptDefinition } from '../text/promptPack';
import { checkSourceIds, EvidenceSelectionError, type EvidenceInput, type SourceKind } from './evidenceInput';
import { checkSelection, parseSelection, type Answerability, type Selection, type Tone } from './evidenceSelection';

/** Which reply format the fixed reply takes: live suggestions, or the interview's two formats. */
export type AnswerKind = 'suggestion' | 'spoken' | 'talk';

export type Stage = 'selection' | 'answer';

/** What a stage asks of the caller's model road. */
export interface StageRequest {
  system: string;
  user: string;
  model: string;
  maxTokens: number;
  signal?: AbortSignal;
  stage: Stage;
  /** Only a general answer with no evidence may fall back to another model. */
  allowModelFallback: boolean;
}

export type StageStream = (request: StageRequest) => AsyncIterable<string>;

export interface GroundedAnswerOptions {
  /** Already fitted (fitSources). */
  input: EvidenceInput;
  definition: PromptDefinition;
  /** The caller's system prompt for the answer. */
  format: string;
  kind: AnswerKind;
  /** The caller's model, used for a general answer without evidence. */
  model: string;
  maxTokens: number;
  signal?: AbortSignal;
  stream: StageStream;
}

export interface AnswerEvidence {
  title: string;
  kind: SourceKind;
  quote: string;
}

/** The answer stage's user text, as JSON in this key order. */
export interface AnswerRequestBody {
  question: string;
  subject: string;
  scope: string;
  answerability: Answerability;
  unknown: string;
  tone: Tone;
  evidence: AnswerEvidence[];
}

export type AnswerStage = { kind: 'fixed'; reply: string } | { kind: 'request'; request: Omit<StageRequest, 'signal'> };

/** The selection stage's request: fixed model and limit, never the call's prompt cache. */
export function selectionRequest(input: EvidenceInput, definition: PromptDefinition): Omit<StageRequest, 'signal'> {
  const limits = definition.evidenceSelection;
  return {
    system: limits.rules,
    user: JSON.stringify({ ...input, preferences: cutGraphemes(input.preferences, limits.maxPreferencesCharacters) }),
    model: limits.model,
    maxTokens: limits.maxOutputTokens,
    stage: 'selection',
    allowModelFallback: false,
  };
}

/** The clarifying reply that stands in for an answer the sources cannot support; lines joined by LF. */
export function fixedReply(kind: AnswerKind, opening: string): string {
  if (kind === 'spoken') return [`SAY: ${opening}`, 'MORE:', 'POINTS:'].join('\n');
  if (kind === 'suggestion') return [`SAY: ${opening}`, 'MORE:', 'NOTE:', 'SOURCES:'].join('\n');
  return [`CONCISE: ${opening}`, 'MORE:', 'KIND: general', 'STORY: none', 'SUMMARY:', 'EXPANDED:'].join('\n');
}

/** The answer stage for a checked selection (checked once more: it may come from elsewhere). */
export function answerStage(
  input: EvidenceInput,
  selection: Selection,
  options: Pick<GroundedAnswerOptions, 'definition' | 'format' | 'kind' | 'model' | 'maxTokens'>,
): AnswerStage {
  const { definition } = options;
  const limits = definition.evidenceSelection;
  const checked = checkSelection(selection, input, definition);
  const unsure = checked.answerability === 'partial' || checked.answerability === 'unknown';
  if (unsure) return { kind: 'fixed', reply: fixedReply(options.kind, limits.unknownResponses[checked.uncertainty]) };
  const sources = new Map(input.sources.map((source) => [source.id, source]));
  const body: AnswerRequestBody = {
    question: input.question,
    subject: checked.subject,
    scope: checked.question,
    answerability: checked.answerability,
    unknown: checked.unknown,
    tone: checked.tone,
    evidence: checked.facts.map((fact) => {
      const source = sources.get(fact.source);
      if (!source) throw new EvidenceSelectionError();
      return { title: source.title, kind: source.kind, quote: fact.quote };
    }),
  };
  const general = checked.answerability === 'hypothetical' && checked.facts.length === 0;
  return {
    kind: 'request',
    request: {
      system: [options.format, limits.answerRules].filter((part) => part !== '').join('\n\n'),
      user: JSON.stringify(body),
      model: general ? options.model : limits.model,
      maxTokens: options.maxTokens,
      stage: 'answer',
      allowModelFallback: general,
    },
  };
}

/** The answer's text pieces; the selection is collected whole and checked before any answer text. */
export async function* groundedAnswer(options: GroundedAnswerOptions): AsyncGenerator<string> {
  const { input, definition, signal } = options;
  signal?.throwIfAborted();
  // Before anything is sent: quotes could not be told apart by their source.
  checkSourceIds(input.sources);
  const limit = definition.evidenceSelection.maxResponseCharacters;
  let selectionText = '';
  for await (const piece of options.stream({ ...selectionRequest(input, definition), signal })) {
    signal?.throwIfAborted();
    selectionText += piece;
    if (selectionText.length > limit && !fitsGraphemes(selectionText, limit)) throw new EvidenceSelectionError();
  }
  signal?.throwIfAborted();
  const stage = answerStage(input, parseSelection(selectionText, input, definition), options);
  signal?.throwIfAborted();
  if (stage.kind === 'fixed') {
    yield stage.reply;
    return;
  }
  for await (const piece of options.stream({ ...stage.request, signal })) {
    signal?.throwIfAborted();
    yield piece;
  }
  // The model road ends an aborted reply quietly; the caller still learns it was cut short.
  signal?.throwIfAborted();
}
