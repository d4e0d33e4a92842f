// Reads the model proxy's server-sent events into the reply's text pieces.
import { AiError } from './aiError';

interface ReplyPart {
  text?: unknown;
  thought?: unknown;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The event's error, when it carries one. */
function eventError(event: Record<string, unknown>): AiError | undefined {
  const { error } = event;
  if (error === undefined || error === null) return undefined;
  if (!isRecord(error)) return new AiError(0, typeof error === 'string' && error !== '' ? error : 'unknown');
  const status = typeof error.code === 'number' ? error.code : 0;
  const message = typeof error.message === 'string' && error.message !== '' ? error.message : 'unknown';
  return new AiError(status, message);
}

function blockReason(event: Record<string, unknown>): string | undefined {
  const feedback = event.promptFeedback;
  return isRecord(feedback) && typeof feedback.blockReason === 'string' ? feedback.blockReason : undefined;
}

/** The visible text of the first candidate; thought parts are the model's own notes and stay out. */
function eventText(event: Record<string, unknown>): string {
  const [candidate] = Array.isArray(event.candidates) ? event.candidates : [];
  const content: unknown = isRecord(candidate) ? candidate.content : undefined;
  const parts: unknown = isRecord(content) ? content.parts : undefined;
  if (!Array.isArray(parts)) return '';
  let text = '';
  for (const part of parts as ReplyPart[]) {
    if (isRecord(part) && part.thought !== true && typeof part.text === 'string') text += part.text;
  }
  return text;
}

/** The text of one line of the stream (empty when it carries none); throws the event's error. */
function lineText(line: string): string {
  if (!line.startsWith('data:')) return '';
  let event: unknown;
  try {
    event = JSON.parse(line.slice('data:'.length).trim());
  } catch {
    return '';
  }
  if (!isRecord(event)) return '';
  const error = eventError(event);
  if (error) throw error;
  const reason = blockReason(event);
  if (reason !== undefined) throw new AiError(200, reason, 'blocked');
  return eventText(event);
}

/**
 * The reply's text pieces as they arrive. Lines are buffered across chunks (an event may be cut
 * anywhere); an aborted signal ends the reply quietly.
 */
export async function* readReplyStream(chunks: AsyncIterable<string>, signal?: AbortSignal): AsyncGenerator<string> {
  let pending = '';
  for await (const chunk of chunks) {
    if (signal?.aborted) return;
    pending += chunk;
    let lineEnd = pending.indexOf('\n');
    if (lineEnd < 0) continue;
    let start = 0;
    while (lineEnd >= 0) {
      const text = lineText(withoutCarriageReturn(pending.slice(start, lineEnd)));
      if (text !== '') yield text;
      if (signal?.aborted) return;
      start = lineEnd + 1;
      lineEnd = pending.indexOf('\n', start);
    }
    pending = pending.slice(start);
  }
  if (signal?.aborted) return;
  const text = lineText(withoutCarriageReturn(pending));
  if (text !== '') yield text;
}

function withoutCarriageReturn(line: string): string {
  return line.endsWith('\r') ? line.slice(0, -1) : line;
}
