// Quick prompts: one-tap requests shown as chips in the panel, kept in
// "prompts.json" in the data folder.

import { newId } from '../../foundation/ids';
import { PROMPTS_FILE } from '../record';
import { readFile, type KnowledgeFiles } from './knowledgeFiles';

export interface QuickPrompt {
  readonly id: string;
  /** The chip's label. */
  readonly title: string;
  /** The request sent to the model. */
  readonly text: string;
}

// Built once per page load, so the defaults keep their ids while the page lives.
export const DEFAULT_QUICK_PROMPTS: readonly QuickPrompt[] = [
  ['Answer', 'Answer their latest question for me, directly and confidently.'],
  [
    'Smart questions',
    "Give me two or three sharp questions to ask about what we're discussing right now. Put the best one in SAY.",
  ],
  ['Objection', "They're pushing back. Give me the best way to handle their concern."],
  ['Explain simply', "Explain the thing we're discussing in one or two plain sentences I can say."],
  [
    'Catch me up',
    "I zoned out. Summarize the last few minutes in two sentences and tell me what they're waiting on from me.",
  ],
  [
    'Fact check',
    'Check the last factual claim made on the call. Say whether it holds up and what the accurate version is.',
  ],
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

/** The file text of a list: id, title and text only, indented by two spaces. */
export function quickPromptsJson(prompts: readonly QuickPrompt[]): string {
  return JSON.stringify(
    prompts.map(({ id, title, text }) => ({ id, title, text })),
    null,
    2,
  );
}

export function newQuickPrompt(): QuickPrompt {
  return { id: newId(), title: 'New prompt', text: '' };
}

export interface PromptsRead {
  prompts: QuickPrompt[];
  /** Set when the file holds something that cannot be read; the defaults stand in meanwhile. */
  problem?: string;
}

/** A file that cannot be read or holds no list gives the defaults and its problem, so it is never written over. */
export async function readPromptsFile(files: Pick<KnowledgeFiles, 'readText'>): Promise<PromptsRead> {
  const read = await readFile(files, PROMPTS_FILE);
  if (!read.ok) return { prompts: [...DEFAULT_QUICK_PROMPTS], problem: read.problem };
  const text = read.text ?? '';
  if (text.trim() !== '') {
    const json = parseJsonOrUndefined(text);
    if (json === undefined) return { prompts: [...DEFAULT_QUICK_PROMPTS], problem: 'prompts.json is not valid JSON' };
    if (!Array.isArray(json)) {
      return { prompts: [...DEFAULT_QUICK_PROMPTS], problem: 'prompts.json does not hold a list of prompts' };
    }
  }
  return { prompts: parseQuickPrompts(text) };
}
