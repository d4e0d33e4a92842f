// The system texts of the interview copilot's requests: the user's prompt (or the built-in one),
// the target role and the repository files as framed reference data, the solution language, the
// saved speaking style, and last the reply format the parsers read.

import { charCount, fillTemplate } from '../foundation/strings';
import { escapeClosingTags } from '../text/frames';
import { PromptDefinition, spokenFormatText } from '../text/promptPack';
import type { InterviewProfile } from './interviewProfile';
import { targetRoleBlock } from './roleBlock';

/** The prompts the user may replace, by the key the settings use. */
export type PromptKey = 'codeScript' | 'codeQuestions' | 'behavioral' | 'wordForWord' | 'chat';

const OVERRIDES: Readonly<Record<PromptKey, { field: keyof InterviewProfile & string; fallback: string }>> = {
  codeScript: { field: 'codePrompt', fallback: PromptDefinition.defaultCode },
  codeQuestions: { field: 'questionsPrompt', fallback: PromptDefinition.defaultTheirQuestions },
  behavioral: { field: 'talkPrompt', fallback: PromptDefinition.defaultTalk },
  wordForWord: { field: 'wordForWordPrompt', fallback: '' },
  chat: { field: 'chatPrompt', fallback: PromptDefinition.defaultChat },
};

/** The user's own prompt when it is not blank (used as it stands), else the built-in one. */
export function promptOverride(profile: InterviewProfile, key: PromptKey): string {
  const { field, fallback } = OVERRIDES[key];
  const value = profile[field];
  return typeof value === 'string' && value.trim() !== '' ? value : fallback;
}

/** A repository file the collector read from the screen. */
export interface RepoFile {
  readonly path: string;
  readonly text: string;
}

// A file's path and text sit inside both frames, so neither may close there.
const REPO_FRAMES = ['file', 'context_files'];

function filePiece(file: RepoFile): string {
  const path = escapeClosingTags(file.path.replaceAll('"', "'"), REPO_FRAMES);
  return `<file path="${path}">\n${escapeClosingTags(file.text, REPO_FRAMES)}\n</file>\n`;
}

/**
 * The repository files framed as reference data, in order, as many as fit the limit in code points;
 * a notice says when files were left out. Nothing for no files.
 */
export function repoContextBlock(
  files: readonly RepoFile[],
  limit: number = PromptDefinition.maxRepoCharacters,
): string {
  if (files.length === 0) return '';
  const { contextPrefix, contextSuffix, contextTruncation } = PromptDefinition;
  const suffixSize = charCount(contextSuffix);
  const truncationSize = charCount(contextTruncation);
  let block = contextPrefix;
  let size = charCount(contextPrefix);
  for (const [index, file] of files.entries()) {
    const piece = filePiece(file);
    const pieceSize = charCount(piece);
    const notice = index < files.length - 1 ? truncationSize : 0;
    if (size + pieceSize + suffixSize + notice > limit) {
      if (size + truncationSize + suffixSize <= limit) block += contextTruncation;
      break;
    }
    block += piece;
    size += pieceSize;
  }
  return block + contextSuffix;
}

/** The user's saved speaking style, as a paragraph ahead of the reply format, or nothing. */
export function speakingStyle(profile: InterviewProfile): string {
  const style = promptOverride(profile, 'wordForWord').trim();
  return style === '' ? '' : `Saved speaking style (the required format below takes precedence):\n${style}\n\n`;
}

/** The target role framed as reference data, or nothing when all its fields are blank. */
export function roleBlock(profile: InterviewProfile): string {
  return targetRoleBlock(profile.role);
}

/** A block followed by a blank line, or nothing when it is absent. */
function paragraph(block: string): string {
  return block === '' ? '' : `${block}\n\n`;
}

function languageLine(profile: InterviewProfile): string {
  const language = profile.language.trim();
  return language === ''
    ? PromptDefinition.defaultLanguageRule
    : fillTemplate(PromptDefinition.languageRule, { language });
}

/** The system text of a solve and of its repair. */
export function codeSystemPrompt(profile: InterviewProfile, files: readonly RepoFile[]): string {
  return (
    paragraph(promptOverride(profile, 'codeScript').trim()) +
    paragraph(roleBlock(profile)) +
    paragraph(repoContextBlock(files)) +
    paragraph(languageLine(profile)) +
    speakingStyle(profile) +
    PromptDefinition.codeFormat
  );
}

/** The system text of a spoken answer about the solution on screen. */
export function questionsSystemPrompt(profile: InterviewProfile, files: readonly RepoFile[]): string {
  return (
    paragraph(promptOverride(profile, 'codeQuestions').trim()) +
    paragraph(roleBlock(profile)) +
    paragraph(repoContextBlock(files)) +
    speakingStyle(profile) +
    spokenFormatText
  );
}

/** The system text (the answer's format) of a chat tab's answer. */
export function generalTabSystemPrompt(profile: InterviewProfile, personaInstructions: string | undefined): string {
  const persona = personaInstructions?.trim() ?? '';
  return (
    paragraph(promptOverride(profile, 'chat').trim()) +
    (persona === '' ? '' : paragraph(`How to talk for the user: ${persona}`)) +
    speakingStyle(profile) +
    spokenFormatText
  );
}

/** The format of a behavioural answer: the live speech rules, then the evidence rules and labels. */
export const talkAnswerFormat = `${PromptDefinition.liveSpeechRules}\n\n${PromptDefinition.talkRequired}`;
