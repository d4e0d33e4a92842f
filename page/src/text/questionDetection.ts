// Whether recognised speech asks something: full questions, statement-form
// questions, remarks worth answering and questions still being spoken.

import { lastSentences, wordCount } from './sentences';
import { topicWords } from './topicMatching';

const QUESTION_ENDINGS = ['?', '？', '؟'];

/** Openers that make a sentence a question without a question mark; each must be followed by a blank. */
// prettier-ignore
export const QUESTION_OPENERS: readonly string[] = [
  'walk me through', 'tell me about', 'tell me how', 'talk me through', 'can you explain',
  'could you explain', 'explain how', 'help me understand', "i'm curious how", "i'm curious about",
  "i'd love to know", "i'd like to know", 'i was wondering', 'i wonder', 'how do', 'how does',
  'how did', 'how would', 'how much', 'how many', 'how long', "what's", 'what is', 'what are',
  'what does', 'what do', 'what would', 'what happens', 'why do', 'why does', 'why would', 'why is',
  'when do', 'when does', 'when would', 'when can', 'where do', 'where does', 'where is', 'who do',
  'who does', 'who is', 'who are', 'which', 'do you', 'does it', 'does that', 'does your',
  'is there', 'is it', 'are there', 'are you', 'can you', 'can it', 'could you', 'would you',
  'will it', 'will you', 'should we',
  'cuánto', 'cuánta', 'cuántos', 'cuántas', 'cómo', 'qué', 'cuál', 'cuáles', 'dónde', 'cuándo',
  'por qué', 'quién', 'puedes', 'pueden', 'podrían', 'tienen',
  'comment', 'combien', 'pourquoi', 'quand', 'où', 'quel', 'quelle', 'quels', 'quelles',
  'est-ce que', "est-ce qu'il", "qu'est-ce", 'pouvez-vous', 'peux-tu', 'avez-vous',
  'wie', 'warum', 'wann', 'wo ist', 'wo sind', 'wer', 'welche', 'welcher', 'welches', 'was kostet',
  'was ist', 'was sind', 'was passiert', 'was macht', 'können sie', 'kann man', 'gibt es',
  'haben sie', 'habt ihr', 'ist das', 'sind sie',
  'quanto', 'quanta', 'quantos', 'quantas', 'qual', 'quais', 'onde', 'quando', 'quem', 'por que',
  'vocês podem', 'você pode', 'tem como',
  'come funziona', 'come si', 'perché', 'dove', 'chi', 'quale', 'quali', 'potete', 'può',
];

/** Sentence-final particles that mark a question in Japanese, Chinese and Korean. */
export const QUESTION_PARTICLES: readonly string[] = ['か', '吗', '嗎', '呢', '까'];

/** CJK question words, matched anywhere in the sentence. */
// prettier-ignore
export const CJK_QUESTION_WORDS: readonly string[] = [
  '多少', '什么', '什麼', '怎么', '怎麼', '为什么', '為什麼', '哪些', '哪个', '哪個',
  'いくら', 'どうやって', 'なぜ', 'どのくらい', 'どれくらい',
];

/** Acknowledgements that carry no content of their own. */
// prettier-ignore
export const FILLER_WORDS: ReadonlySet<string> = new Set([
  'yeah', 'yes', 'yep', 'ok', 'okay', 'right', 'sure', 'great', 'cool', 'nice', 'thanks', 'thank',
  'you', 'got', 'it', 'makes', 'sense', 'uh', 'um', 'mm', 'hmm', 'so', 'and', 'that', 'sounds',
  'good', 'perfect', 'exactly', 'totally', 'absolutely', 'i', 'see',
]);

/** Words people lead into a sentence with before the question proper begins. */
// prettier-ignore
export const LEAD_FILLERS: ReadonlySet<string> = new Set([
  'and', 'so', 'but', 'okay', 'ok', 'also', 'then', 'um', 'uh', 'right', 'well', 'now',
]);

/** Words that can open a question that is still being spoken. */
// prettier-ignore
export const EARLY_QUESTION_WORDS: ReadonlySet<string> = new Set([
  'can', 'could', 'do', 'does', 'did', 'is', 'are', 'was', 'will', 'would', 'should', 'have', 'has',
  'how', 'what', "what's", 'why', 'when', 'where', 'who', 'which',
  'cuánto', 'cuánta', 'cuántos', 'cuántas', 'cómo', 'qué', 'cuál', 'cuáles', 'dónde', 'cuándo',
  'quién', 'puedes', 'pueden', 'puede', 'tienen',
  'combien', 'comment', 'pourquoi', 'quand', 'quel', 'quelle', 'quels', 'quelles', 'est-ce',
  'pouvez-vous',
  'wie', 'warum', 'wann', 'welche', 'welcher', 'welches', 'können', 'gibt',
  'quanto', 'quanta', 'quantos', 'quantas', 'qual', 'quais', 'onde', 'quem',
  'perché', 'quale', 'quali', 'potete',
]);

function endsWithQuestionMark(text: string): boolean {
  return QUESTION_ENDINGS.some((mark) => text.endsWith(mark));
}

function stripPunctuation(text: string): string {
  return text.replace(/^[\p{P}\s]+|[\p{P}\s]+$/gu, '');
}

export function looksLikeQuestion(sentence: string): boolean {
  const text = sentence.trim();
  if (wordCount(text) < 3) return false;
  if (endsWithQuestionMark(text) || text.startsWith('¿')) return true;
  const lower = text.toLowerCase();
  if (QUESTION_OPENERS.some((opener) => lower.startsWith(opener + ' '))) return true;
  const bare = stripPunctuation(text);
  return (
    QUESTION_PARTICLES.some((particle) => bare.endsWith(particle)) ||
    CJK_QUESTION_WORDS.some((word) => bare.includes(word))
  );
}

/**
 * The question the text ends with, or null. Strict mode (for volatile text,
 * which may still change) accepts only a sentence ending in a question mark.
 */
export function detectQuestion(text: string, strict = false): string | null {
  const tail = lastSentences(text, 2);
  const last = tail[tail.length - 1];
  if (last === undefined) return null;
  if (strict) return endsWithQuestionMark(last) && wordCount(last) >= 3 ? last : null;
  if (looksLikeQuestion(last)) return last;
  const before = tail.length === 2 ? tail[0] : undefined;
  // A short tail after a question, such as a name, still ends the question.
  if (before !== undefined && looksLikeQuestion(before) && wordCount(last) <= 6) {
    return `${before} ${last}`;
  }
  return null;
}

/** The last two sentences when they say something beyond acknowledgements, else null. */
export function detectRemark(text: string): string | null {
  const remark = lastSentences(text, 2).join(' ');
  if (wordCount(remark) < 6) return null;
  const words = remark.toLowerCase().match(/[\p{L}']+/gu) ?? [];
  const content = words.filter((word) => !FILLER_WORDS.has(word));
  return content.length >= 4 ? remark : null;
}

function bareLower(word: string): string {
  return word.toLowerCase().replace(/^\p{P}+|\p{P}+$/gu, '');
}

/** A question still being spoken (no question mark yet), for answering early; else null. */
export function partialQuestion(text: string, minWords = 5): string | null {
  const trimmed = text.trim();
  if (endsWithQuestionMark(trimmed)) return null;
  const last = lastSentences(trimmed, 1)[0];
  if (last === undefined) return null;
  const words = last.split(/\s+/).filter(Boolean);
  let first = 0;
  while (first < words.length && LEAD_FILLERS.has(bareLower(words[first] ?? ''))) first++;
  const rest = words.slice(first);
  if (rest.length < minWords) return null;
  const question = rest.join(' ');
  const opener = bareLower(rest[0] ?? '');
  if (!EARLY_QUESTION_WORDS.has(opener) && !looksLikeQuestion(question)) return null;
  return topicWords(question).size >= 2 ? question : null;
}
