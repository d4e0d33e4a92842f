// The interview copilot's road to the model: one request streamed as text pieces, falling back once
// to the user's main model when the requested one is refused before it wrote anything.
import { errorText } from '../foundation/errorText';
import type { AiClient, AiImage } from '../model/aiClient';
import { AiError } from '../model/aiError';
import { EvidenceSelectionError } from '../model/evidenceInput';
import type { Stage } from '../model/groundedAnswer';

/** One request of the copilot: a solve, its repair, a question, or a stage of a grounded answer. */
export interface ModelRequest {
  readonly model: string;
  readonly maxTokens: number;
  readonly system: string;
  readonly user: string;
  readonly images: readonly AiImage[];
  readonly signal?: AbortSignal;
  /** false forbids the fallback to the main model; absent allows it. */
  readonly allowModelFallback?: boolean;
  readonly stage?: Stage;
}

export type ModelStream = (request: ModelRequest) => AsyncIterable<string>;

export interface ModelStreamDeps {
  /** A client for the signed-in user, or nothing while signed out. */
  makeClient(options: { model: string; maxOutputTokens: number }): AiClient | undefined;
  /** The main model preference, read at each request. */
  mainModel(): string;
}

// A model the proxy does not serve, or not to this account: the main model may still answer.
const FALLBACK_STATUSES = new Set([403, 404]);

function streamWith(deps: ModelStreamDeps, request: ModelRequest, model: string): AsyncGenerator<string> {
  const client = deps.makeClient({ model, maxOutputTokens: request.maxTokens });
  if (!client) throw AiError.missingKey();
  return client.stream(request.system, request.user, request.signal, request.images);
}

/** The copilot's `stream` option over the given client maker. */
export function makeInterviewModelStream(deps: ModelStreamDeps): ModelStream {
  return async function* interviewModelStream(request: ModelRequest): AsyncGenerator<string> {
    let wrote = false;
    try {
      for await (const piece of streamWith(deps, request, request.model)) {
        wrote = true;
        yield piece;
      }
      return;
    } catch (error) {
      const main = deps.mainModel();
      const retry =
        !wrote &&
        request.allowModelFallback !== false &&
        !request.signal?.aborted &&
        error instanceof AiError &&
        FALLBACK_STATUSES.has(error.status) &&
        request.model !== main;
      if (!retry) throw error;
      yield* streamWith(deps, request, main);
    }
  };
}

/** The text shown for a failed interview request. */
export function interviewErrorText(error: unknown): string {
  if (error instanceof AiError) return errorText(error);
  if (error instanceof EvidenceSelectionError) return error.message;
  return "Couldn't reach norvu's AI. Try again.";
}
