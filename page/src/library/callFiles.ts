// The adapter members the call library uses; the page's `adapter` satisfies this interface.
export interface ListDirEntry {
  name: string;
  isDir: boolean;
}

export interface CallFiles {
  /** Resolves to undefined when the file does not exist. */
  readText(path: string): Promise<string | undefined>;
  /** Replaces the whole file. */
  writeText(path: string, text: string): Promise<void>;
  listDir(path: string): Promise<ListDirEntry[]>;
  /** Moves the item into "trash/"; a missing item is not an error. */
  trash(path: string): Promise<void>;
  revealInExplorer(path: string): Promise<void>;
}
