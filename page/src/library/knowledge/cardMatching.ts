// Matching questions to answer cards on the user's own machine, without a model request.
import type { AnswerCard } from './answerCards';
import { bestMatch, type Match } from '../../text/topicMatching';

/** How close a live question must be for its approved card to be handed to the answer. */
export const LIVE_MATCH_THRESHOLD = 0.6;
/** How close a drafted card must be to an existing one to count as the same card. */
export const DUPLICATE_THRESHOLD = 0.75;

const cardKeys = (card: AnswerCard): string[] => [card.question, ...card.alternates];

export function matchApprovedCard(question: string, cards: readonly AnswerCard[]): Match<AnswerCard> | null {
  const approved = cards.filter((card) => card.status === undefined);
  return bestMatch(question, approved, LIVE_MATCH_THRESHOLD, cardKeys);
}

export function cardMatch(
  text: string,
  cards: readonly AnswerCard[],
  threshold: number = DUPLICATE_THRESHOLD,
): Match<AnswerCard> | null {
  return bestMatch(text, cards, threshold, cardKeys);
}

/** Appends the new cards that repeat neither an existing card nor one appended before them. */
export function mergeCards(
  newCards: readonly AnswerCard[],
  cards: readonly AnswerCard[],
): { cards: AnswerCard[]; added: number } {
  const merged = [...cards];
  let added = 0;
  for (const card of newCards) {
    if (cardMatch(card.question, merged) !== null) continue;
    merged.push(card);
    added += 1;
  }
  return { cards: merged, added };
}
