// An in-memory data folder for tests: single operations can be held at a gate or made to fail once.
import type { CallFiles, ListDirEntry } from '../callFiles';

type Operation = 'readText' | 'writeText' | 'listDir' | 'trash';

interface Gate {
  op: Operation;
  path: string;
  reached: () => void;
  opened: Promise<void>;
}

export interface HeldOperation {
  /** Resolves once the operation has arrived at the gate. */
  reached: Promise<void>;
  release: () => void;
}

const hidden = (name: string): boolean => name.startsWith('.') || name.endsWith('.norvu-tmp');

export class MemoryFiles implements CallFiles {
  readonly files = new Map<string, string>();
  readonly dirs = new Set<string>();
  /** Every completed write and trash, in order: "write <path>" or "trash <path>". */
  readonly log: string[] = [];
  private gates: Gate[] = [];
  private failures: { op: Operation; path: string; error: string }[] = [];
  private trashCounter = 0;

  constructor(initial: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(initial)) this.files.set(path, text);
  }

  hold(op: Operation, path: string): HeldOperation {
    let reached!: () => void;
    let release!: () => void;
    const reachedPromise = new Promise<void>((r) => (reached = r));
    const opened = new Promise<void>((r) => (release = r));
    this.gates.push({ op, path, reached, opened });
    return { reached: reachedPromise, release };
  }

  /** The next such operation rejects with the text, as the native commands do. */
  failOnce(op: Operation, path: string, error: string): void {
    this.failures.push({ op, path, error });
  }

  /** A held read answers with what the file held when the read began. */
  async readText(path: string): Promise<string | undefined> {
    const text = this.files.get(path);
    const isDir = this.isDir(path);
    await this.pass('readText', path);
    if (isDir) throw 'Is a directory (os error 21)';
    return text;
  }

  async writeText(path: string, text: string): Promise<void> {
    await this.pass('writeText', path);
    this.files.set(path, text);
    this.log.push(`write ${path}`);
  }

  async listDir(path: string): Promise<ListDirEntry[]> {
    await this.pass('listDir', path);
    const prefix = path === '' ? '' : `${path}/`;
    const entries = new Map<string, boolean>();
    for (const p of [...this.files.keys(), ...this.dirs]) {
      if (!p.startsWith(prefix)) continue;
      const [name, ...rest] = p.slice(prefix.length).split('/');
      if (name && !hidden(name)) entries.set(name, rest.length > 0 || this.dirs.has(prefix + name) || entries.get(name) === true);
    }
    return [...entries].map(([name, isDir]) => ({ name, isDir }));
  }

  async trash(path: string): Promise<void> {
    await this.pass('trash', path);
    const name = path.split('/').pop() ?? '';
    const target = `trash/${name}-${++this.trashCounter}`;
    const moved = [...this.files].filter(([p]) => p === path || p.startsWith(`${path}/`));
    for (const [p, text] of moved) {
      this.files.delete(p);
      this.files.set(target + p.slice(path.length), text);
    }
    this.dirs.delete(path);
    this.log.push(`trash ${path}`);
  }

  async revealInExplorer(): Promise<void> {}

  private isDir(path: string): boolean {
    return this.dirs.has(path) || [...this.files.keys()].some((p) => p.startsWith(`${path}/`));
  }

  private async pass(op: Operation, path: string): Promise<void> {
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
