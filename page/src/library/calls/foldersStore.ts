// The main window's store of folders: "folders.json" read once at start (and again when the backup
// changed it), every edit taken in memory at once and written behind the edits before it.
import type { Adapter } from '../../foundation/adapterTypes';
import { newId } from '../../foundation/ids';
import { ObservableStore } from '../../foundation/store';
import { FOLDERS_FILE, type JsonObject, type JsonValue } from '../record';
import {
  type Folder,
  type FoldersFile,
  emptyFoldersFile,
  nextFolderColor,
  parseFoldersFile,
  readFolder,
  serializeFoldersFile,
  usableFolders,
} from './foldersFile';

export const folderTexts = {
  readFailed: 'Could not read folders.',
  notRead: 'Folders could not be read. Reopen the app before editing them.',
  saveFailed: 'Could not save folders.',
} as const;

export type FolderFiles = Pick<Adapter, 'readText' | 'writeText'>;

export class FoldersStore extends ObservableStore {
  file: FoldersFile = emptyFoldersFile();
  error: string | undefined;
  /** The save chain; it never rejects. */
  tail: Promise<void> = Promise.resolve();
  /** Bumped by every save, so that a read begun before it is dropped. */
  revision = 0;
  /** The file was read: only then may it be written. */
  loaded = false;
  /** Saves not finished yet. */
  pending = 0;
  private readGeneration = 0;

  constructor(private readonly files: FolderFiles) {
    super();
  }

  /** A save is running or something failed: the backup waits while this holds. */
  get busy(): boolean {
    return this.pending > 0 || this.error !== undefined;
  }

  get folders(): Folder[] {
    return usableFolders(this.file);
  }

  folder(id: string): Folder | undefined {
    return this.folders.find((folder) => folder.id === id);
  }

  async reload(): Promise<void> {
    const revision = this.revision;
    const generation = ++this.readGeneration;
    let file: FoldersFile | undefined;
    try {
      file = parseFoldersFile(await this.files.readText(FOLDERS_FILE));
    } catch {
      file = undefined;
    }
    // A save since the read began holds newer folders; a later read will answer for itself.
    if (revision !== this.revision || generation !== this.readGeneration) return;
    if (file) {
      this.file = file;
      this.loaded = true;
      this.error = undefined;
    } else {
      // What the file holds now is unknown: writing the copy in memory could lose it.
      this.loaded = false;
      this.error = folderTexts.readFailed;
    }
    this.changed();
  }

  save(file: FoldersFile): Promise<void> {
    if (!this.loaded) {
      this.error = folderTexts.notRead;
      this.changed();
      return Promise.resolve();
    }
    this.revision += 1;
    this.pending += 1;
    this.file = file;
    this.changed();
    const text = serializeFoldersFile(file);
    const run = this.tail
      .then(() => this.files.writeText(FOLDERS_FILE, text))
      .then(
        () => {
          this.error = undefined;
        },
        () => {
          this.error = folderTexts.saveFailed;
        },
      )
      .finally(() => {
        this.pending -= 1;
        this.changed();
      });
    this.tail = run;
    return run;
  }

  /** Makes a folder at the end of the list and answers it; nothing for an empty name or an unread file. */
  create(name: string): Folder | undefined {
    const trimmed = name.trim();
    if (trimmed === '' || !this.loaded) return undefined;
    const folder: Folder = { id: newId(), name: trimmed, icon: 'folder', color: nextFolderColor(this.folders) };
    void this.save({ ...this.file, folders: [...this.file.folders, { ...folder }] });
    return folder;
  }

  /** Replaces the folder of that id (name trimmed; an empty name is ignored). */
  update(folder: Folder): Promise<void> {
    const name = folder.name.trim();
    if (name === '' || !this.folder(folder.id)) return Promise.resolve();
    const next = { ...folder, name };
    return this.save({
      ...this.file,
      folders: this.file.folders.map((entry) => (readFolder(entry)?.id === folder.id ? next : entry)),
    });
  }

  retry(): Promise<void> {
    return this.loaded ? this.save(this.file) : this.reload();
  }

  dismiss(folderId: string, callId: string): Promise<void> {
    const before = Object.hasOwn(this.file.dismissed, callId) ? this.file.dismissed[callId] : [];
    // An entry that is not a list is kept as found and never edited.
    if (!Array.isArray(before) || before.includes(folderId)) return Promise.resolve();
    const dismissed = { ...this.file.dismissed };
    define(dismissed, callId, [...before, folderId]);
    return this.save({ ...this.file, dismissed });
  }

  remove(folderId: string): Promise<void> {
    const folders = this.file.folders.filter((entry) => readFolder(entry)?.id !== folderId);
    const dismissed: JsonObject = {};
    for (const [callId, entry] of Object.entries(this.file.dismissed)) {
      if (!Array.isArray(entry)) {
        define(dismissed, callId, entry);
        continue;
      }
      const kept = entry.filter((id) => id !== folderId);
      if (kept.length > 0) define(dismissed, callId, kept);
    }
    return this.save({ ...this.file, folders, dismissed });
  }
}

// Call ids come from files; defineProperty keeps one named "__proto__" as a plain member.
function define(target: object, key: string, value: JsonValue): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}
