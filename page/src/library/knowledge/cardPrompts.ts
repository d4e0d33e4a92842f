// The two requests that draft answer cards: from a whole pack with the questions of past calls, and
// from one finished call for the questions the user missed.
import type { AskedQuestion } from './askedQuestions';
import type { CallQuestion } from './callQuestions';
import { type CallRecord, transcriptText } from '../record';
import { type KnowledgePack, packDocuments } from './knowledgePack';
import { dateParts, monthNames } from '../../foundation/dates';
import { charCount, cutChars } from '../../foundation/strings';

/** Code points of a pack's documents that a card request carries. */
export const PACK_BUDGET = 80_000;
/** A call's transcript goes whole up to this many code points, else only around its questions. */
export const CALL_TRANSCRIPT_LIMIT = 30_000;
const LINES_BEFORE = 3;
const LINES_AFTER = 4;

/** The pack's documents (as much as fits) and the user's instructions, opening every card request. */
export function packBlock(pack: KnowledgePack): string {
  let text = `<knowledge_pack name="${pack.name}">\n`;
  const documents = packDocuments(pack);
  let left = PACK_BUDGET;
  for (const file of documents) {
    if (left <= 0) break;
    const size = charCount(file.text);
    text += `<file name="${file.name}">\n${size <= left ? file.text : cutChars(file.text, left)}\n</file>\n`;
    left -= Math.min(size, left);
  }
  if (documents.length === 0) text += '(the pack has no files yet)\n';
  text += '</knowledge_pack>\n\n';
  const instructions = pack.instructions.trim();
  if (instructions !== '') {
    text += `How the user wants to sound and what their calls are for:\n${instructions}\n\n`;
  }
  return text;
}

export const cardReplyFormat = `Reply with one JSON array and nothing else, no code fences:\n${JSON.stringify(
  [
    {
      question: 'the question as a caller would ask it',
      alternates: ['another way people ask it'],
      answer: 'exactly what the user says out loud',
      note: 'one fact worth having ready, or null',
      source: 'the pack file name the answer came from, or "Calls"',
    },
  ],
  null,
  2,
)}`;

export const cardRules = [
  "- alternates: 1 to 3 other phrasings of the same question, in a caller's words.",
  "- answer: first person, spoken, plain, in the user's voice, at most 45 words. No lists, no markdown.",
  '- Facts about the user, their company, and their product (prices, numbers, customers, integrations, dates, commitments, features) come only from the pack or from what YOU actually said on the calls. Never invent or estimate them. When neither states a fact, the answer offers to confirm it and follow up, and note says what is missing.',
  '- When what YOU said on a call contradicts the pack, follow the pack.',
  '- Language: write question, alternates, answer, and note in the language callers asked in. Keys stay in English.',
].join('\n');

export const packCardsPrompt = [
  "You write answer cards for the user: short, exact replies to the questions and objections they hear on calls, so they can say them the moment someone asks. You get the user's knowledge pack and the questions the other side (THEM) actually asked on past calls, with how often each came up and what the user (YOU) answered.",
  cardReplyFormat,
  [
    'Rules:',
    '- Write 8 to 25 cards. Put the questions asked most often on calls first, then the questions the pack is clearly ready to answer.',
    cardRules,
    '- Skip small talk and questions only that one caller could answer ("how was your weekend").',
  ].join('\n'),
].join('\n\n');

export const callCardsPrompt = [
  "You write answer cards for the user from a call they just finished: short, exact replies to the questions the other side (THEM) asked that the user (YOU) missed or answered weakly, so the answer is ready the moment someone asks again. You get the user's knowledge pack, the call's transcript, and the questions, with what YOU said at the time.",
  cardReplyFormat,
  [
    'Rules:',
    '- One card per question listed, in the same order. Leave one out only if it is small talk or only that one caller could answer.',
    '- question: how a caller would ask it next time, without names or details only this call had.',
    cardRules,
    '- What YOU said on the call counts only if it states the fact; a vague or dodged answer is not a source.',
    "- A coach's line, when given, shows the kind of answer wanted. Its facts still need the pack or the transcript.",
  ].join('\n'),
].join('\n\n');

/** The user text of a pack build. */
export function packCardsRequest(pack: KnowledgePack, questions: readonly AskedQuestion[]): string {
  let text = packBlock(pack);
  if (questions.length === 0) {
    return `${text}No questions from past calls yet. Write cards for the questions the pack is ready to answer.\n`;
  }
  text += 'Questions THEM asked on past calls, most frequent first:\n';
  for (const asked of questions) {
    text += `- (${asked.count}×) ${asked.question}\n`;
    for (const answer of asked.answers) text += `  YOU answered: ${answer}\n`;
  }
  return text;
}

/** The transcript of a long call: only the lines around each question, "…" where lines were skipped. */
function questionWindows(record: CallRecord, questions: readonly CallQuestion[]): string {
  const keep = new Set<number>();
  for (const { lineIndex } of questions) {
    if (lineIndex === undefined) continue;
    const last = Math.min(record.lines.length - 1, lineIndex + LINES_AFTER);
    for (let i = Math.max(0, lineIndex - LINES_BEFORE); i <= last; i++) keep.add(i);
  }
  let text = '';
  let previous: number | undefined;
  for (const index of [...keep].sort((a, b) => a - b)) {
    const line = record.lines[index];
    if (!line) continue;
    if (previous !== undefined && index > previous + 1) text += '…\n';
    text += `${line.speaker.toUpperCase()}: ${line.text}\n`;
    previous = index;
  }
  return text;
}

/** The user text of a drafting from one call. */
export function callCardsRequest(record: CallRecord, pack: KnowledgePack, questions: readonly CallQuestion[]): string {
  const start = dateParts(record.startedAt);
  const date = `${monthNames[start.month - 1]} ${start.day}, ${start.year}`;
  const whole = transcriptText(record);
  const transcript = charCount(whole) <= CALL_TRANSCRIPT_LIMIT ? whole : questionWindows(record, questions);
  let text = `${packBlock(pack)}<call title="${record.title}" date="${date}">\n${transcript}</call>\n\n`;
  text += 'Questions to write cards for, in order:\n';
  questions.forEach((q, i) => {
    text += `${i + 1}. ${q.question}\n`;
    text += q.answered === undefined ? "   YOU didn't answer.\n" : `   YOU answered: ${q.answered}\n`;
    if (q.betterLine !== undefined) text += `   Coach's line: ${q.betterLine}\n`;
  });
  return text;
}
