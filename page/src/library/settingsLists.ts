// Reading the three small lists kept beside the packs: quick prompts, personas and briefs.
import { DEFAULT_QUICK_PROMPTS, parseJsonOrUndefined, parseQuickPrompts, type QuickPrompt } from '../live/quickPrompts';
import { readBriefs, readPersonas, type Brief, type Persona } from '../live/personasAndBriefs';
import { PROMPTS_FILE } from './dataLayout';
import { readFile, type KnowledgeFiles } from './knowledgeFiles';

export interface PromptsRead {
  prompts: QuickPrompt[];
  /** Set when the file holds something that cannot be read; the defaults stand in meanwhile. */
  problem?: string;
}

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

export interface SettingsLists extends PromptsRead {
  personas: Persona[];
  briefs: Brief[];
}

export async function readSettingsLists(files: Pick<KnowledgeFiles, 'readText'>): Promise<SettingsLists> {
  const read = (path: string) => files.readText(path);
  const [prompts, personas, briefs] = await Promise.all([readPromptsFile(files), readPersonas(read), readBriefs(read)]);
  return { ...prompts, personas, briefs };
}
