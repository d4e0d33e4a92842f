// An answer to a question still being spoken: asked for in the background and shown only when the
// question, once final, turns out to be the same one (it is then adopted).
import type { EvidenceInput } from './liveModel';

export class EarlyAnswer {
  raw = '';
  done = false;
  failed = false;
  error: string | undefined;
  /** The scope key of the evidence it was asked with. */
  scope: string | undefined;
  readonly controller = new AbortController();
  onUpdate: (() => void) | undefined;
  onFinished: (() => void) | undefined;

  constructor(
    readonly question: string,
    readonly startedAt: number,
  ) {}

  cancel(): void {
    this.onUpdate = undefined;
    this.controller.abort();
  }
}

const trailingStops = (text: string): string => text.replace(/[\s?!.]+$/u, '');

/**
 * Two evidence inputs with the same key were built from the same sources, preferences and transcript,
 * the transcript differing at most in the final punctuation of its last line.
 */
export function scopeKey(input: EvidenceInput): string {
  return JSON.stringify({
    ...input,
    question: '',
    conversation: trailingStops(input.conversation),
    sources: input.sources.map((source) =>
      source.kind === 'conversation' ? { ...source, text: trailingStops(source.text) } : source,
    ),
  });
}
