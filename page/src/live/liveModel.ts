// What the live call needs of the language-model road, as an interface: the controller is tested
// with a fake of it, and the page's instance plugs in the model client and grounded answers.
import type { CalendarEvent } from '../library/record';
import type { AnswerCard, KnowledgePack } from '../library/knowledge';
import type { Persona } from '../library/lists';
import type { EvidenceInput } from '../model/evidenceInput';
import type { StageStream } from '../model/groundedAnswer';
import type { Trigger } from './triggers';

export type { EvidenceInput } from '../model/evidenceInput';
export type { StageRequest } from '../model/groundedAnswer';

export interface LiveAiClient {
  readonly model: string;
  readonly maxOutputTokens: number;
  stream(system: string, user: string, signal?: AbortSignal): AsyncIterable<string>;
  warmUp(): Promise<void> | void;
}

/** The recording's model session: a cached system prompt and a cache of exact replies. */
export interface LiveAiSession {
  readonly client: LiveAiClient;
  prepare(): Promise<void> | void;
  update(system: string): void;
  stream(user: string, key: string | undefined, signal: AbortSignal | undefined, exact: boolean): AsyncIterable<string>;
  end(): Promise<void> | void;
}

export interface ClientOptions {
  model?: string;
  maxOutputTokens?: number;
}

export interface LiveCallContext {
  persona: Persona | undefined;
  brief: string;
  event: CalendarEvent | undefined;
  /** The "About the user" text. */
  profile: string;
}

export interface LiveAnswerRequest {
  input: EvidenceInput;
  /** The answer's system prompt. */
  format: string;
  model: string;
  maxTokens: number;
  signal: AbortSignal;
  stream: StageStream;
}

export interface LiveModel {
  /** A client for the signed-in user; none while signed out. */
  makeClient(options?: ClientOptions): LiveAiClient | undefined;
  makeSession(client: LiveAiClient, system: string): LiveAiSession;
  evidence(
    pack: KnowledgePack,
    context: LiveCallContext,
    conversation: string,
    trigger: Trigger,
    cards: readonly AnswerCard[],
  ): EvidenceInput;
  /** The grounded answer's text pieces; fails with the model's or the evidence check's error. */
  answer(request: LiveAnswerRequest): AsyncIterable<string>;
}
