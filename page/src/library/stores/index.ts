// The main window's one instance of each library store that reaches the data folder, the server or
// the sign-in store. Kept apart from the rooms they come from so that importing a room never makes one.

export { callLibrary } from './callLibraryStore';
export { knowledgeFileEditor, knowledgeStore } from './knowledgeStores';
export { calendarStore, foldersStore } from './pageStores';
