// Reading the three small lists kept beside the packs: quick prompts, personas and briefs.
import type { KnowledgeFiles } from './knowledgeFiles';
import { readBriefs, readPersonas, type Brief, type Persona } from './personasAndBriefs';
import { readPromptsFile, type PromptsRead } from './quickPrompts';

export interface SettingsLists extends PromptsRead {
  personas: Persona[];
  briefs: Brief[];
}

export async function readSettingsLists(files: Pick<KnowledgeFiles, 'readText'>): Promise<SettingsLists> {
  const [prompts, personas, briefs] = await Promise.all([
    readPromptsFile(files),
    readPersonas(files),
    readBriefs(files),
  ]);
  return { ...prompts, personas, briefs };
}
