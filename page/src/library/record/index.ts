// A saved call's record and its pure helpers: the record's types, its head, its id, a new record,
// small views of it, the text form of its file, and where each file lives in the data folder.

export { callHead, isWholeRecord } from './callHeads';
export { openItemsOf, readSummariesAside, summaryApartOf, summaryOnFirstUse } from './summaryApart';
export type { SummaryApart } from './summaryApart';
export type { CallHead } from './callHeads';
export { callIdFor, isSafeCallId } from './callId';
export { cloneCall, otherAttendees } from './callRecord';
export type {
  ActionItem,
  Attendee,
  CalendarEvent,
  CallLine,
  CallRecord,
  CallSuggestion,
  CallSummary,
  Coaching,
  ImproveEntry,
  JsonObject,
  JsonValue,
  Kept,
} from './callRecord';
export { callDigest, callDuration, talkShare, transcriptTail, transcriptText, writeCallDigest } from './callViews';
export {
  ACCOUNT_ITEMS,
  ACCOUNTS_DIR,
  BRIEFS_FILE,
  callDir,
  callInterviewPath,
  callJsonPath,
  CALLS_DIR,
  callTranscriptPath,
  DEFAULT_PACK,
  DRAFTS_FILE,
  NEW_NOTE_FILE,
  FOLDERS_FILE,
  INTERVIEW_MEETINGS_FILE,
  INTERVIEW_PROFILE_FILE,
  KNOWLEDGE_DIR,
  packCardsPath,
  packDir,
  packFilePath,
  PERSONAS_FILE,
  PROMPTS_FILE,
  SETTINGS_FILE,
  SYNC_STATE_FILE,
  SYNCED_SETTINGS_FILES,
} from './dataLayout';
export { newCall } from './newCall';
export { callJsonText, writeCallJson } from './writeCallJson';
export type { WritableJson } from './writeCallJson';
