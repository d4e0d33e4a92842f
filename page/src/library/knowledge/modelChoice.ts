// The model a request is made with, a client for it, and the whole of a streamed reply: what
// drafting answer cards and writing a call's notes both need.
import type { AiClient } from '../../model/aiClient';

/** The model and output limit a request is made with. */
export interface ModelChoice {
  model: string;
  maxOutputTokens: number;
}

/** A model client for the signed-in user; nothing while signed out. */
export type MakeModelClient = (choice: ModelChoice) => AiClient | undefined;

/** The whole reply of a streamed request. */
export async function wholeReply(pieces: AsyncIterable<string>): Promise<string> {
  let reply = '';
  for await (const piece of pieces) reply += piece;
  return reply;
}
