// What a live suggestion answers, and what the side panel shows of it.
import type { Suggestion } from '../text/suggestionParser';

export type Trigger =
  | { kind: 'question'; text: string }
  | { kind: 'remark'; text: string }
  | { kind: 'now' }
  | { kind: 'instruction'; title: string; text: string };

export type SuggestionState =
  | { kind: 'none' }
  | { kind: 'thinking'; question?: string }
  | { kind: 'showing'; suggestion: Suggestion; question?: string; done: boolean }
  | { kind: 'failed'; message: string };

/** A question is answered this long after it is heard, unless more speech replaces it. */
export const QUESTION_DELAY_MS = 250;
export const REMARK_DELAY_MS = 900;

export const suggestionTexts = {
  signedOut: 'Sign in to norvu to get suggestions.',
  empty: 'The AI returned an empty reply. Try again.',
  earlyFailed: "Couldn't write a suggestion.",
} as const;

/** The label shown as the suggestion's question; none for a "now" trigger. */
export function triggerLabel(trigger: Trigger): string | undefined {
  switch (trigger.kind) {
    case 'question':
    case 'remark':
      return trigger.text;
    case 'instruction':
      return trigger.title;
    case 'now':
      return undefined;
  }
}

export const refinementSentences = {
  Shorter: 'Make it shorter: one tight sentence, under 15 words, same meaning.',
  Simpler: 'Make it simpler: plain words a non-expert would follow, no jargon.',
  'More confident': 'Make it more confident and direct: no hedging, lead with the answer.',
  Rephrase: 'Say the same thing a different way, so it sounds natural for the user.',
} as const;

export type Refinement = keyof typeof refinementSentences;

export function isRefinement(value: string): value is Refinement {
  return Object.hasOwn(refinementSentences, value);
}

/** The instruction that asks the model to rewrite the shown answer. */
export function refinementInstruction(refinement: Refinement, say: string): string {
  return (
    `Rewrite the reply you just suggested: "${say}"\n` +
    `${refinementSentences[refinement]} Keep facts from the pack, and anything YOU said on the call, exact; never add facts, numbers, or examples neither states.`
  );
}
