// The adapter members the knowledge store uses, and the reading and setting aside of files
// that may hold something the page cannot take: such a file is never written over.
import type { Adapter } from '../../foundation/adapter';
import { errorText } from '../../foundation/errorText';

export type KnowledgeFiles = Pick<Adapter, 'readText' | 'writeText' | 'listDir' | 'move'>;

/** "No file" (text undefined) may be replaced by a save; a failed read may not. */
export type FileRead = { ok: true; text: string | undefined } | { ok: false; problem: string };

export async function readFile(files: Pick<KnowledgeFiles, 'readText'>, path: string): Promise<FileRead> {
  try {
    return { ok: true, text: (await files.readText(path)) ?? undefined };
  } catch (error) {
    return { ok: false, problem: errorText(error) };
  }
}

/** "dir/name.json" → "dir/name.unreadable-<ms>.json": beside the original, never in use by the page. */
export function asidePath(path: string, now: Date): string {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  const stamp = `.unreadable-${now.getTime()}`;
  return dot > slash ? path.slice(0, dot) + stamp + path.slice(dot) : path + stamp;
}

/**
 * Moves an unreadable file aside, byte for byte (a read and write could not keep text that is
 * not UTF-8), so that the page may write a fresh one. Answers where it went, if it existed.
 */
export async function setAside(files: Pick<KnowledgeFiles, 'move'>, path: string): Promise<string | undefined> {
  const target = asidePath(path, new Date());
  return (await files.move(path, target)) ? target : undefined;
}
