// The small lists kept beside the knowledge packs (quick prompts, personas, briefs), the rules for a
// pack's name, mail domains, and the careful reading of files there that a save never writes over.

export { readFile, setAside } from './knowledgeFiles';
export type { KnowledgeFiles } from './knowledgeFiles';
export { isMeetingRoomDomain, mailDomain, personalMailDomains } from './mailDomains';
export { checkPackFile, checkPackName, cleanPackNameInput, INVALID_PACK_NAME, isSafeComponent } from './packNames';
export { DEFAULT_BRIEFS, DEFAULT_PERSONAS } from './personasAndBriefs';
export type { Brief, Persona } from './personasAndBriefs';
export { DEFAULT_QUICK_PROMPTS, newQuickPrompt, quickPromptsJson, readPromptsFile } from './quickPrompts';
export type { QuickPrompt } from './quickPrompts';
export { readSettingsLists } from './settingsLists';
