// Drafting answer cards with the model: the models asked, the texts shown, and one request read into cards.
import type { AnswerCard } from './answerCards';
import { parseCardReply } from './cardReply';
import type { AiClient } from '../../model/aiClient';
import { type ModelChoice, wholeReply } from './modelChoice';

export const PACK_CARDS_MODEL: ModelChoice = { model: 'gemini-flash-latest', maxOutputTokens: 8192 };
export const CALL_CARDS_MODEL: ModelChoice = { model: 'gemini-flash-latest', maxOutputTokens: 4096 };

export const CARDS_SIGNED_OUT = 'Sign in to norvu to draft answer cards.';
export const CARDS_UNREADABLE = "The answer cards came back in a form norvu couldn't read. Try again.";

/** The cards of one drafting request; a reply without any fails with the unreadable text. */
export async function draftCards(client: AiClient, system: string, user: string): Promise<AnswerCard[]> {
  const cards = parseCardReply(await wholeReply(client.stream(system, user)));
  if (cards.length === 0) throw new Error(CARDS_UNREADABLE);
  return cards;
}

/** What a pack build says when it is done: "Added 3 cards. 1 already had a card." */
export function addedCardsStatus(added: number, notAdded: number): string {
  const status = `Added ${added} ${added === 1 ? 'card' : 'cards'}.`;
  return notAdded > 0 ? `${status} ${notAdded} already had a card.` : status;
}
