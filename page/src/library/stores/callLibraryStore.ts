import { storeFiles } from '../../foundation/storeFiles';
import { prefsStore } from '../../foundation/prefs';
import { profileBlock } from '../../foundation/profile';
import { makeAiClient } from '../../model/makeAiClient';
import { CallLibrary } from '../calls';
import { knowledgeStore } from './knowledgeStores';

/** The main window page's one call library. */
export const callLibrary = new CallLibrary(storeFiles, {
  makeClient: makeAiClient,
  profile: () => profileBlock(prefsStore.prefs),
  notesLanguage: () => prefsStore.prefs.notesLanguage.trim() || undefined,
  packs: knowledgeStore,
});
