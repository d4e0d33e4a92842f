// The preview's canned evidence selection: a general answer with no quotes, so every grounded answer
// in the preview goes on to its answer stage.
import type { FakeReplyRule } from './fakeReplyRule';

// The selection rules' opening line (the prompt pack lives on a floor above this one).
const SELECTION_RULES_OPENING = 'Select source evidence for a short live answer. Return JSON only:';

function askedQuestion(user: string): string {
  try {
    const input: unknown = JSON.parse(user);
    const question = typeof input === 'object' && input !== null ? (input as { question?: unknown }).question : '';
    return typeof question === 'string' ? question : '';
  } catch {
    return '';
  }
}

export const fakeSelectionRule: FakeReplyRule = (system, user) =>
  system.startsWith(SELECTION_RULES_OPENING)
    ? JSON.stringify({
        subject: 'Preview',
        question: askedQuestion(user),
        answerability: 'hypothetical',
        facts: [],
        unknown: '',
        tone: 'neutral',
      })
    : undefined;
