// The saved calls: reading and writing a call's files, the call library with its head and record
// caches, notes and the services after a call, folders, the readable export and the follow-up mail.

export type { CallFiles, ListDirEntry } from './callFiles';
export { CALL_FILE_MOST, CallLibrary } from './callLibrary';
export type { ReadProgress } from './callLibrary';
export { HEADS_CACHE_FILE, RECENT_HEADS_FILE } from './callHeadCache';
export { callMarkdown } from './callMarkdown';
export { NOTES_UNREADABLE } from './callNotes';
export { folderColors, folderIcons, paintableColor } from './foldersFile';
export type { Folder, FoldersFile } from './foldersFile';
export { FoldersStore, folderTexts } from './foldersStore';
export { companyDomains, suggestFolder, titleWords } from './folderSuggestion';
export { followUpMailto } from './followUpMail';
export { callFileValue, parseCallFile, readCalendarEvent, readCallHead } from './readCallFile';
export { callJson, serializeCall } from './serializeCall';
