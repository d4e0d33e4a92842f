// Which of the candidate's stories a behavioural question is about: stories named by the question or
// the conversation first, then by how many of its terms they share (title and tags weigh more).
import { foldText } from '../foundation/strings';
import { graphemeClusters, lastGraphemes } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import { segments, singular } from '../text/topicMatching';
import type { InterviewStory } from './interviewProfile';

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

interface Term {
  text: string;
  cjk: boolean;
}

/** The story terms of a text: folded words and CJK cluster pairs, stop and question words left out. */
export function storyTerms(text: string, definition: PromptDefinition = PromptDefinition): Set<string> {
  return new Set(termsOf(text, definition).map((term) => term.text));
}

function termsOf(text: string, definition: PromptDefinition): Term[] {
  const stopWords = new Set(definition.storySearchStopwords);
  const questionWords = new Set(definition.storyQuestionWords);
  const terms: Term[] = [];
  for (const run of foldText(text).match(/[\p{L}\p{N}]+/gu) ?? []) {
    for (const { cjk, chars } of segments(run)) {
      if (cjk) {
        const clusters = graphemeClusters(chars.join(''));
        if (clusters.length === 1) terms.push({ text: clusters[0] ?? '', cjk });
        for (let i = 0; i + 1 < clusters.length; i++) terms.push({ text: `${clusters[i]}${clusters[i + 1]}`, cjk });
        continue;
      }
      const piece = chars.join('');
      if (!stopWords.has(piece)) terms.push({ text: singular(piece), cjk });
    }
  }
  return terms
    .filter((term) => !questionWords.has(term.text))
    .map((term) => (term.cjk ? term : { text: withoutSuffix(term.text), cjk: false }));
}

function withoutSuffix(term: string): string {
  for (const suffix of ['ing', 'ed']) {
    if (term.endsWith(suffix) && [...term].length - suffix.length >= 3) return term.slice(0, -suffix.length);
  }
  return term;
}

const codePoints = (text: string) => [...text].length;

function codePointBefore(text: string, at: number): string {
  if (at <= 0) return '';
  const unit = text.charCodeAt(at - 1);
  return unit >= 0xdc00 && unit <= 0xdfff && at >= 2 ? text.slice(at - 2, at) : text.charAt(at - 1);
}

/** Whether needle occurs in haystack with no letter or digit right before it (and, when asked, after it). */
function occursAsWord(haystack: string, needle: string, closedEnd: boolean): boolean {
  if (needle === '') return false;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
    if (LETTER_OR_DIGIT.test(codePointBefore(haystack, at))) continue;
    const after = String.fromCodePoint(haystack.codePointAt(at + needle.length) ?? 0);
    if (closedEnd && LETTER_OR_DIGIT.test(after)) continue;
    return true;
  }
  return false;
}

/** Whether a title or tag occurs in a folded text as a whole phrase. */
function names(foldedText: string, phrase: string): boolean {
  const folded = foldText(phrase).trim();
  return folded !== '' && occursAsWord(foldedText, folded, true);
}

interface Ranked {
  index: number;
  named: boolean;
  contextNamed: boolean;
  score: number;
}

/**
 * The indexes of the stories to offer as evidence, best first. Only stories with text count; when
 * none is named or shares a term, all of them are offered in profile order.
 */
export function rankStories(
  stories: readonly InterviewStory[],
  question: string,
  context: string,
  definition: PromptDefinition = PromptDefinition,
): number[] {
  const { questionWeight } = definition.storySelection;
  const prefixLength = definition.storyPrefixLength;
  const titleWeight = definition.storyTitleWeight;
  const questionTerms = termsOf(question, definition);
  const contextTerms = termsOf(context, definition);
  const unique = (terms: Term[]) => [...new Map(terms.map((term) => [term.text, term])).values()];
  const foldedQuestion = foldText(question);
  const foldedContext = foldText(context);

  const ranked: Ranked[] = [];
  stories.forEach((story, index) => {
    if (story.text.trim() === '') return;
    const tags = story.tags ?? [];
    const titleTerms = new Set([story.title, ...tags].flatMap((text) => [...storyTerms(text, definition)]));
    const longTitleTerms = [...titleTerms].filter((term) => codePoints(term) >= prefixLength);
    const foldedStory = foldText(story.text);
    const termScore = (term: Term): number => {
      if (titleTerms.has(term.text)) return titleWeight;
      if (
        codePoints(term.text) >= prefixLength &&
        longTitleTerms.some((title) => title.startsWith(term.text) || term.text.startsWith(title))
      ) {
        return titleWeight;
      }
      if (term.cjk) return foldedStory.includes(term.text) ? 1 : 0;
      return occursAsWord(foldedStory, term.text, codePoints(term.text) < prefixLength) ? 1 : 0;
    };
    const sum = (terms: Term[]) => unique(terms).reduce((total, term) => total + termScore(term), 0);
    // A tag of one term is too loose to name a story.
    const phrases = [story.title, ...tags.filter((tag) => storyTerms(tag, definition).size > 1)];
    ranked.push({
      index,
      named: phrases.some((phrase) => names(foldedQuestion, phrase)),
      contextNamed: phrases.some((phrase) => names(foldedContext, phrase)),
      score: sum(questionTerms) * questionWeight + sum(contextTerms),
    });
  });
  ranked.sort(
    (a, b) =>
      Number(b.named) - Number(a.named) ||
      Number(b.contextNamed) - Number(a.contextNamed) ||
      b.score - a.score ||
      a.index - b.index,
  );
  const chosen = ranked.filter((story) => story.named || story.contextNamed || story.score > 0);
  return (chosen.length > 0 ? chosen : ranked).map((story) => story.index);
}

/** The context stories are ranked against: the end of the extra context and the conversation. */
export function storyContext(extra: string, conversation: string, definition: PromptDefinition = PromptDefinition) {
  const joined = [extra, conversation].filter((text) => text !== '').join('\n');
  return lastGraphemes(joined, definition.storySelection.maxContextCharacters);
}
