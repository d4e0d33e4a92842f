import type { FileStatEntry, ListDirEntry } from '../records';

interface StoredFile {
  text: string;
  modifiedMs: number;
}

const utf8 = new TextEncoder();

function under(path: string, folder: string): boolean {
  return path === folder || path.startsWith(`${folder}/`);
}

/** The preview's data folder: files by data path; a folder exists while a path lies under it. */
export class MemoryFiles {
  private readonly files = new Map<string, StoredFile>();
  private last = 0;

  // Modification times always increase, also for two writes in one millisecond.
  private nextTime(): number {
    this.last = Math.max(this.last + 1, Date.now());
    return this.last;
  }

  readText(path: string): string | undefined {
    return this.files.get(path)?.text;
  }

  writeText(path: string, text: string, time: number = this.nextTime()): void {
    this.files.set(path, { text, modifiedMs: time });
  }

  listDir(path: string): ListDirEntry[] {
    const trimmed = path.replace(/\/+$/, '');
    const prefix = trimmed === '' ? '' : `${trimmed}/`;
    const entries = new Map<string, ListDirEntry>();
    for (const stored of this.files.keys()) {
      if (!stored.startsWith(prefix)) continue;
      const [name = '', ...rest] = stored.slice(prefix.length).split('/');
      if (name === '' || name.startsWith('.') || entries.has(name)) continue;
      entries.set(name, { name, isDir: rest.length > 0 });
    }
    return [...entries.values()];
  }

  trash(path: string): void {
    for (const stored of [...this.files.keys()]) if (under(stored, path)) this.files.delete(stored);
  }

  move(from: string, to: string): boolean {
    const moving = [...this.files.keys()].filter((stored) => under(stored, from));
    if (moving.length === 0) return false;
    if ([...this.files.keys()].some((stored) => under(stored, to))) throw `already exists: ${to}`;
    for (const stored of moving) {
      const file = this.files.get(stored) as StoredFile;
      this.files.delete(stored);
      this.files.set(to + stored.slice(from.length), file);
    }
    return true;
  }

  stat(paths: string[]): (FileStatEntry | undefined)[] {
    return paths.map((path) => {
      const file = this.files.get(path);
      return file ? { modifiedMs: file.modifiedMs, size: utf8.encode(file.text).length } : undefined;
    });
  }

  paths(): string[] {
    return [...this.files.keys()];
  }
}

export const previewFiles = new MemoryFiles();
