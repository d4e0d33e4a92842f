import { storeFiles } from '../../foundation/storeFiles';
import { prefsStore } from '../../foundation/prefs';
import { makeAiClient } from '../../model/makeAiClient';
import { KnowledgeFileEditor, KnowledgeStore } from '../knowledge';

/** The main window page's one knowledge store. */
export const knowledgeStore = new KnowledgeStore(
  storeFiles,
  {
    get pack() {
      return prefsStore.prefs.pack;
    },
    setPack: (name) => prefsStore.set('pack', name),
  },
  makeAiClient,
);

/** The file open on the knowledge page. */
export const knowledgeFileEditor = new KnowledgeFileEditor(storeFiles, knowledgeStore);
