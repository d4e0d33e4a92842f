import { createContext, useContext } from 'react';
import type { FoldersStore } from '../../library/calls';
import { foldersStore } from '../../library/stores';

const FoldersContext = createContext<FoldersStore>(foldersStore);

/** Tests hand the folder views a store of their own. */
export const FoldersProvider = FoldersContext.Provider;

/** The page's folders store. */
export function useFolders(): FoldersStore {
  return useContext(FoldersContext);
}
