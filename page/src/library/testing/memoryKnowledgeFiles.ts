// The in-memory data folder with the move command the knowledge store also uses.
import { MemoryFiles } from './memoryFiles';
import type { PackPreference } from '../knowledgeStore';

export class MemoryKnowledgeFiles extends MemoryFiles {
  async move(from: string, to: string): Promise<boolean> {
    if (this.files.has(to)) throw `already exists: ${to}`;
    const text = this.files.get(from);
    if (text === undefined) return false;
    this.files.delete(from);
    this.files.set(to, text);
    this.log.push(`move ${from} ${to}`);
    return true;
  }

  /** Paths under a folder, sorted. */
  under(dir: string): string[] {
    return [...this.files.keys()].filter((p) => p.startsWith(`${dir}/`)).sort();
  }
}

export function memoryPreference(pack?: string): PackPreference {
  let chosen = pack;
  return {
    get pack() {
      return chosen;
    },
    setPack(name: string) {
      chosen = name;
    },
  };
}
