// The user texts of the interview copilot's requests: a solve, a question, the repair after failed
// tests, and the earlier chat turns as task context. Text from the screen, the model or a program's
// output goes inside frames it can never close.

import { fillTemplate } from '../foundation/strings';
import { escapeClosingTags, escapeMarkup } from '../text/frames';
import { cutGraphemes, fitsGraphemes, lastGraphemes } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import type { CodeGuide } from './codeGuide';

/** One earlier message of a tab: the user's question or the answer given. */
export interface ChatMessage {
  readonly role: 'user' | 'assistant';
  readonly text: string;
}

function isBlank(text: string | undefined): boolean {
  return text === undefined || text.trim() === '';
}

function transcriptOrEmpty(transcript: string): string {
  return isBlank(transcript) ? PromptDefinition.emptyTranscript : transcript;
}

/**
 * The user text of a solve: the interview so far, the screenshots, the typed request, and for a
 * redo the previous file with the added detail.
 */
export function codeUserText(
  transcript: string,
  screenshots: number,
  previous: CodeGuide | undefined,
  detail: string | undefined,
  ask: string | undefined,
): string {
  const P = PromptDefinition;
  let text = fillTemplate(P.codeUser, { transcript: transcriptOrEmpty(transcript) });
  if (screenshots > 0) {
    const shown = screenshots === 1 ? 'screenshot shows' : `${screenshots} screenshots show`;
    text += fillTemplate(P.codeImages, { screenshots: shown });
  }
  if (!isBlank(ask)) text += fillTemplate(P.codeAsk, { question: ask?.trim() });
  if (previous !== undefined && !isBlank(previous.file)) {
    text += fillTemplate(P.codePrevious, { file: escapeClosingTags(previous.file, ['previous_file']) });
    if (!isBlank(detail)) text += fillTemplate(P.codeDetail, { detail: detail?.trim() });
    text += P.codeRedo;
  } else {
    text += P.codeSolve;
  }
  return text;
}

/**
 * The task context of a question: the provenance rules, the last earlier turns (each cut to its
 * budget in user-perceived characters) as reference data, and the question itself.
 */
export function chatContextText(question: string, history: readonly ChatMessage[]): string {
  const { rules, historyHeading, userLabel, assistantLabel, requestHeading, maxTurns, maxTurnCharacters } =
    PromptDefinition.liveChatContext;
  const turns = history.slice(-maxTurns).filter((message) => !isBlank(message.text));
  let text = `${rules}\n\n`;
  if (turns.length > 0) {
    text += `${historyHeading}\n\n`;
    for (const { role, text: said } of turns) {
      const cut = fitsGraphemes(said, maxTurnCharacters) ? said : `${cutGraphemes(said, maxTurnCharacters)} [...]`;
      const label = role === 'user' ? userLabel : assistantLabel;
      text += `${label}:\n<reference>\n${escapeMarkup(cut)}\n</reference>\n\n`;
    }
  }
  return `${text}${requestHeading}\n\n${question.trim()}`;
}

/**
 * The user text of a question: the call so far, the solution on the candidate's screen, a note on
 * an attached screenshot, the reminder on half-heard questions, and the chat context.
 */
export function talkUserText(
  question: string,
  transcript: string,
  history: readonly ChatMessage[],
  guide: CodeGuide | undefined,
  imageAttached: boolean,
): string {
  const P = PromptDefinition;
  let text = fillTemplate(P.talkUser, { transcript: transcriptOrEmpty(transcript), images: '', ask: '' });
  if (guide !== undefined && !isBlank(guide.file)) {
    const file = escapeClosingTags(guide.file, ['solution']);
    text += `The solution on the candidate's screen:\n<solution>\n${file}\n</solution>\n\n`;
  }
  if (imageAttached) text += P.talkImages;
  return `${text}${P.liveSpeechReminder}\n\n${chatContextText(question, history)}`;
}

/**
 * The user text of the one repair after failed tests: the solve's own user text as the task, the
 * failing file, and the end of the test output.
 */
export function repairUserText(guide: CodeGuide, output: string, task: string): string {
  const P = PromptDefinition;
  return fillTemplate(P.codeRepair, {
    task: escapeClosingTags(task, ['original_task']),
    file: escapeClosingTags(guide.file, ['previous_file']),
    output: escapeClosingTags(lastGraphemes(output, P.codeRepairOutputCharacters), ['test_output']),
  });
}
