// Quick prompts: one-tap requests shown as chips in the panel, kept in
// "prompts.json" in the data folder.

import { newId } from '../foundation/ids';

export interface QuickPrompt {
  readonly id: string;
  /** The chip's label. */
  readonly title: string;
  /** The request sent to the model. */
  readonly text: string;
}

/** Reads a data-folder file; null (or a rejection) means there is no usable file. */
export type ReadText = (path: string) => Promise<string | null | undefined>;
export type WriteText = (path: string, text: string) => Promise<void>;

export const QUICK_PROMPTS_FILE = 'prompts.json';

// Built once per page load, so the defaults keep their ids while the page lives.
export const DEFAULT_QUICK_PROMPTS: readonly QuickPrompt[] = [
  ['Answer', 'Answer their latest question for me, directly and confidently.'],
  ['Smart questions', "Give me two or three sharp questions to ask about what we're discussing right now. Put the best one in SAY."],
  ['Objection', "They're pushing back. Give me the best way to handle their concern."],
  ['Explain simply', "Explain the thing we're discussing in one or two plain sentences I can say."],
  ['Catch me up', "I zoned out. Summarize the last few minutes in two sentences and tell me what they're waiting on from me."],
  ['Fact check', 'Check the last factual claim made on the call. Say whether it holds up and what the accurate version is.'],
  ['Next steps', 'Propose concrete next steps to close this call, in a few sentences I can say.'],
].map(([title = '', text = '']) => ({ id: newId(), title, text }));

/** Parses JSON, answering undefined for text that is not JSON. */
export function parseJsonOrUndefined(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Reads a file's text; a failed read counts as no file. */
export async function readOptionalText(read: ReadText, path: string): Promise<string> {
  try {
    return (await read(path)) ?? '';
  } catch {
    return '';
  }
}

/**
 * The quick prompts of a "prompts.json" text. A missing, empty or broken file
 * gives the defaults; a bad entry is skipped on its own, and an empty list is
 * the user's choice of no prompts.
 */
export function parseQuickPrompts(text: string | null | undefined): QuickPrompt[] {
  if (!text) return [...DEFAULT_QUICK_PROMPTS];
  const json = parseJsonOrUndefined(text);
  if (!Array.isArray(json)) return [...DEFAULT_QUICK_PROMPTS];
  const prompts: QuickPrompt[] = [];
  for (const entry of json as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { id, title, text: body } = entry as Record<string, unknown>;
    if (typeof title !== 'string' || typeof body !== 'string') continue;
    prompts.push({ id: typeof id === 'string' ? id : newId(), title, text: body });
  }
  return prompts;
}

export async function readQuickPrompts(read: ReadText): Promise<QuickPrompt[]> {
  return parseQuickPrompts(await readOptionalText(read, QUICK_PROMPTS_FILE));
}

/** The file text of a list: id, title and text only, indented by two spaces. */
export function quickPromptsJson(prompts: readonly QuickPrompt[]): string {
  return JSON.stringify(
    prompts.map(({ id, title, text }) => ({ id, title, text })),
    null,
    2,
  );
}

/** Saves the whole list; a failed write is the caller's to report. */
export async function writeQuickPrompts(write: WriteText, prompts: readonly QuickPrompt[]): Promise<void> {
  await write(QUICK_PROMPTS_FILE, quickPromptsJson(prompts));
}

export function newQuickPrompt(): QuickPrompt {
  return { id: newId(), title: 'New prompt', text: '' };
}
