// The adapter members the call library uses; the page's `adapter` satisfies this interface.
import type { Adapter } from '../../foundation/adapter';

export type { ListDirEntry } from '../../foundation/records';
export type CallFiles = Pick<Adapter, 'readText' | 'writeText' | 'listDir' | 'stat' | 'trash' | 'revealInExplorer'> &
  Partial<
    Pick<
      Adapter,
      | 'readCache'
      | 'readCachePieces'
      | 'writeCache'
      | 'readCallHeads'
      | 'cachedHeads'
      | 'readCachedHeads'
      | 'listFolders'
      | 'growInLargePages'
    >
  >;
