// An in-memory data folder with the adapter's file members: the browser preview keeps its files here,
// and tests use it with two controls of their own: an operation can be held at a gate or made to fail once.
import type { Adapter } from './adapterTypes';
import type { FileStatEntry, ListDirEntry } from './records';

type FileMembers = Pick<
  Adapter,
  'readText' | 'writeText' | 'writeBase64' | 'listDir' | 'stat' | 'trash' | 'move' | 'revealInExplorer'
>;

export type FileOperation = 'readText' | 'writeText' | 'listDir' | 'stat' | 'trash' | 'move' | 'remove';

interface Gate {
  op: FileOperation;
  path: string;
  reached: () => void;
  opened: Promise<void>;
}

export interface HeldOperation {
  /** Resolves once the operation has arrived at the gate. */
  reached: Promise<void>;
  release: () => void;
}

const utf8 = new TextEncoder();

// Listings never show temporary files of a write or names that start with ".", as native code does.
const hidden = (name: string): boolean => name.startsWith('.') || name.endsWith('.norvu-tmp');
const under = (path: string, folder: string): boolean => path === folder || path.startsWith(`${folder}/`);

export class MemoryFiles implements FileMembers {
  /** File texts by data path; tests may read and set them directly (a direct set is a change made by hand). */
  readonly files: Map<string, string> = new StampedTexts((path) => this.touch(path));
  /** Folders that exist without a file under them. */
  readonly dirs = new Set<string>();
  /** Every completed change, in order: "write <path>", "trash <path>", "remove <path>" or "move <from> <to>". */
  readonly log: string[] = [];
  /** Each file's modification time and change time. */
  private readonly times = new Map<string, { modifiedMs: number; changedMs: number }>();
  /**
   * How far the folder's clock runs behind the page's. Tests set it to have every change lie well before
   * any read, as it does after a restart, without waiting.
   */
  clockLagMs = 0;
  /** The step the folder keeps times in (2,000 for FAT): times are cut down to it. */
  clockStepMs = 1;
  private gates: Gate[] = [];
  private failures: { op: FileOperation; path: string; error: string }[] = [];
  private trashCounter = 0;
  private lastTime = 0;

  constructor(initial: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(initial)) this.files.set(path, text);
  }

  hold(op: FileOperation, path: string): HeldOperation {
    let reached!: () => void;
    let release!: () => void;
    const reachedPromise = new Promise<void>((resolve) => (reached = resolve));
    const opened = new Promise<void>((resolve) => (release = resolve));
    this.gates.push({ op, path, reached, opened });
    return { reached: reachedPromise, release };
  }

  /** The next such operation rejects with the text, as the native commands do. */
  failOnce(op: FileOperation, path: string, error: string): void {
    this.failures.push({ op, path, error });
  }

  /** A held read answers with what the file held when the read began. */
  readText = async (path: string, most?: number): Promise<string | undefined> => {
    const text = this.files.get(path);
    const isDir = text === undefined && this.isDir(path);
    await this.pass('readText', path);
    if (isDir) throw 'Is a directory (os error 21)';
    if (text !== undefined && most !== undefined && utf8.encode(text).length > most)
      throw 'File too large (os error 27)';
    return text;
  };

  writeText = async (path: string, text: string): Promise<void> => {
    await this.pass('writeText', path);
    this.store(path, text);
    this.log.push(`write ${path}`);
  };

  /** Pictures are kept as their Base64 text. */
  writeBase64 = (path: string, data: string): Promise<void> => this.writeText(path, data);

  listDir = async (path: string): Promise<ListDirEntry[]> => {
    await this.pass('listDir', path);
    const folder = path.replace(/\/+$/, '');
    const prefix = folder === '' ? '' : `${folder}/`;
    const entries = new Map<string, boolean>();
    for (const stored of [...this.files.keys(), ...this.dirs]) {
      if (!stored.startsWith(prefix)) continue;
      const [name = '', ...rest] = stored.slice(prefix.length).split('/');
      if (name === '' || hidden(name)) continue;
      const isDir = rest.length > 0 || this.dirs.has(prefix + name);
      entries.set(name, isDir || entries.get(name) === true);
    }
    return [...entries].map(([name, isDir]) => ({ name, isDir }));
  };

  stat = async (paths: string[]): Promise<(FileStatEntry | undefined)[]> => {
    for (const path of paths) await this.pass('stat', path);
    return paths.map((path) => {
      const text = this.files.get(path);
      if (text === undefined) return undefined;
      const { modifiedMs, changedMs } = this.times.get(path) ?? { modifiedMs: 0, changedMs: 0 };
      return { modifiedMs, size: utf8.encode(text).length, changedMs };
    });
  };

  /** Moves the item into "trash" under its name and a counter, as native code does with the time. */
  trash = async (path: string): Promise<void> => {
    await this.pass('trash', path);
    const name = path.split('/').pop() ?? '';
    this.moveAll(path, `trash/${name}-${++this.trashCounter}`);
    this.log.push(`trash ${path}`);
  };

  /** Deletes one file for good; a missing one is no failure. */
  remove = async (path: string): Promise<void> => {
    await this.pass('remove', path);
    if (!this.files.delete(path)) return;
    this.times.delete(path);
    this.log.push(`remove ${path}`);
  };

  /** Never replaces: an existing target is refused; nothing to move answers false. */
  move = async (from: string, to: string): Promise<boolean> => {
    await this.pass('move', from);
    if (!this.exists(from)) return false;
    if (this.exists(to)) throw `already exists: ${to}`;
    this.moveAll(from, to);
    this.log.push(`move ${from} ${to}`);
    return true;
  };

  revealInExplorer = async (): Promise<void> => {};

  /** Every file's path, in the order first stored. */
  paths(): string[] {
    return [...this.files.keys()];
  }

  /** Sets a file's modification time, as copying and restore tools do; its change time moves to now. */
  setModified(path: string, modifiedMs: number): void {
    this.touch(path);
    const times = this.times.get(path);
    if (times) times.modifiedMs = modifiedMs;
  }

  /** Stores a file at once, for sample data that must be there before anything reads. */
  seed(path: string, text: string): void {
    this.store(path, text);
  }

  /** Paths of the files under a folder, sorted. */
  under(dir: string): string[] {
    return this.paths()
      .filter((path) => path.startsWith(`${dir}/`))
      .sort();
  }

  private store(path: string, text: string): void {
    this.files.set(path, text);
  }

  private touch(path: string): void {
    const step = this.clockStepMs;
    const now = Math.floor((Date.now() - this.clockLagMs) / step) * step;
    // Modification times always increase, also for two writes in one millisecond, unless the clock steps.
    this.lastTime = step > 1 ? now : Math.max(this.lastTime + 1, now);
    this.times.set(path, { modifiedMs: this.lastTime, changedMs: this.lastTime });
  }

  private exists(path: string): boolean {
    return this.files.has(path) || this.isDir(path);
  }

  private isDir(path: string): boolean {
    return [...this.dirs].some((dir) => under(dir, path)) || this.paths().some((p) => p.startsWith(`${path}/`));
  }

  private moveAll(from: string, to: string): void {
    for (const path of this.paths().filter((p) => under(p, from))) {
      const text = this.files.get(path) as string;
      const time = this.times.get(path);
      this.files.delete(path);
      this.times.delete(path);
      const target = to + path.slice(from.length);
      this.files.set(target, text);
      if (time !== undefined) this.times.set(target, time);
    }
    for (const dir of [...this.dirs].filter((d) => under(d, from))) {
      this.dirs.delete(dir);
      this.dirs.add(to + dir.slice(from.length));
    }
  }

  private async pass(op: FileOperation, path: string): Promise<void> {
    const gate = this.gates.find((g) => g.op === op && g.path === path);
    if (gate) {
      this.gates = this.gates.filter((g) => g !== gate);
      gate.reached();
      await gate.opened;
    }
    const failure = this.failures.find((f) => f.op === op && f.path === path);
    if (failure) {
      this.failures = this.failures.filter((f) => f !== failure);
      throw failure.error;
    }
  }
}

/** File texts whose every change gives the file a new modification time, as a disk does. */
class StampedTexts extends Map<string, string> {
  constructor(private readonly changed?: (path: string) => void) {
    super();
  }

  override set(path: string, text: string): this {
    super.set(path, text);
    this.changed?.(path);
    return this;
  }
}
