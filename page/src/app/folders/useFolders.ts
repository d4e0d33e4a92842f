import { createContext, useContext } from 'react';
import type { FoldersStore } from '../../library/foldersStore';
import { foldersStore } from '../../library/pageStores';

const FoldersContext = createContext<FoldersStore>(foldersStore);

/** Tests hand the folder views a store of their own. */
export const FoldersProvider = FoldersContext.Provider;

/** The page's folders store. */
export function useFolders(): FoldersStore {
  return useContext(FoldersContext);
}
