// Reading the model's answer cards, object by object, so that one bad or cut card costs only itself.
import type { AnswerCard } from './answerCards';
import type { CallQuestion } from './callQuestions';
import type { CallRecord } from '../record';
import { cleanText, closingIndex, isJsonObject, parseJson, textList } from './lenientReply';
import { newId } from '../../foundation/ids';
import { bestMatch } from '../../text/topicMatching';

const MAX_ALTERNATES = 3;
/** How close a drafted card must be to one of the asked questions to take its time. */
const CARD_QUESTION_THRESHOLD = 0.3;
export const CALLS_SOURCE = 'Calls';

function nextOpenOrClose(text: string, from: number): number {
  for (let i = from; i < text.length; i++) if (text[i] === '{' || text[i] === ']') return i;
  return -1;
}

/** The cards of a reply: every readable object with a question and an answer in its first list. */
export function parseCardReply(reply: string): AnswerCard[] {
  const open = reply.indexOf('[');
  if (open < 0) return [];
  const cards: AnswerCard[] = [];
  let at = open + 1;
  for (;;) {
    const start = nextOpenOrClose(reply, at);
    if (start < 0 || reply[start] === ']') break;
    const end = closingIndex(reply, start);
    if (end < 0) break;
    const object = parseJson(reply.slice(start, end + 1));
    at = end + 1;
    if (!isJsonObject(object)) continue;
    const question = cleanText(object.question);
    const answer = cleanText(object.answer) ?? cleanText(object.say);
    if (question === undefined || answer === undefined) continue;
    const sameAsQuestion = question.toLowerCase();
    const card: AnswerCard = {
      id: newId(),
      question,
      alternates: textList(object.alternates)
        .filter((alternate) => alternate.toLowerCase() !== sameAsQuestion)
        .slice(0, MAX_ALTERNATES),
      answer,
    };
    const note = cleanText(object.note);
    if (note !== undefined) card.note = note;
    const source = cleanText(object.source);
    if (source !== undefined) card.source = source;
    cards.push(card);
  }
  return cards;
}

/**
 * The cards drafted from a call as they join the pack: one per question asked, marked as
 * suggestions from this call, each dated by the question it answers.
 */
export function finishCallCards(
  cards: readonly AnswerCard[],
  questions: readonly CallQuestion[],
  record: CallRecord,
): AnswerCard[] {
  return cards.slice(0, questions.length).map((card, position) => {
    const asked =
      bestMatch(card.question, questions, CARD_QUESTION_THRESHOLD, (q) => [q.question])?.item ?? questions[position];
    return {
      ...card,
      status: 'suggested',
      fromCallID: record.id,
      askedAt: asked?.askedAt ?? record.startedAt,
      source: card.source ?? CALLS_SOURCE,
    };
  });
}
