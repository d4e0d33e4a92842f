// Where the page keeps each of its files in the data folder (paths relative to it, "/" between parts).
export const CALLS_DIR = 'calls';
export const callDir = (id: string): string => `${CALLS_DIR}/${id}`;
export const callJsonPath = (id: string): string => `${callDir(id)}/call.json`;
export const callTranscriptPath = (id: string): string => `${callDir(id)}/transcript.md`;
export const callInterviewPath = (id: string): string => `${callDir(id)}/interview.json`;
export const interviewShotPath = (id: string, version: number, n: number): string =>
  `${callDir(id)}/interview-${version}-${n}.jpg`;
export const repoShotPath = (id: string, n: number): string => `${callDir(id)}/repo-${n}.jpg`;

export const KNOWLEDGE_DIR = 'knowledge';
export const DEFAULT_PACK = 'Sales';
export const packDir = (pack: string): string => `${KNOWLEDGE_DIR}/${pack}`;
export const packFilePath = (pack: string, file: string): string => `${packDir(pack)}/${file}`;
export const packInstructionsPath = (pack: string): string => packFilePath(pack, 'instructions.md');
export const packVocabularyPath = (pack: string): string => packFilePath(pack, 'vocabulary.txt');
export const packCardsPath = (pack: string): string => packFilePath(pack, 'cards.json');

export const PROMPTS_FILE = 'prompts.json';
export const PERSONAS_FILE = 'personas.json';
export const BRIEFS_FILE = 'briefs.json';
export const RECIPES_FILE = 'recipes.json';
export const FOLDERS_FILE = 'folders.json';
export const DRAFTS_FILE = 'drafts.json';
/** The New note's text: this device's own scratch pad for its next note, never backed up. */
export const NEW_NOTE_FILE = 'new-note.json';
export const SETTINGS_FILE = 'settings.json';
/** The interview profile; a call's own session is `callInterviewPath`. */
export const INTERVIEW_PROFILE_FILE = 'interview.json';
export const INTERVIEW_MEETINGS_FILE = 'interview-meetings.json';

export const SYNC_DIR = '.sync';
export const SYNC_STATE_FILE = `${SYNC_DIR}/state.json`;
export const ACCOUNTS_DIR = '.accounts';
export const TRASH_DIR = 'trash';

/** The top-level settings files the backup carries. */
export const SYNCED_SETTINGS_FILES = [
  PROMPTS_FILE,
  PERSONAS_FILE,
  BRIEFS_FILE,
  RECIPES_FILE,
  FOLDERS_FILE,
  DRAFTS_FILE,
  SETTINGS_FILE,
] as const;

/** What an account switch moves aside. */
export const ACCOUNT_ITEMS = [
  CALLS_DIR,
  KNOWLEDGE_DIR,
  ...SYNCED_SETTINGS_FILES,
  // Not backed up, but the account's all the same: its text must never leave with another account's call.
  NEW_NOTE_FILE,
  INTERVIEW_PROFILE_FILE,
  INTERVIEW_MEETINGS_FILE,
  SYNC_DIR,
] as const;
