// Writing the program's cache files through the bridge. A message is built by the page in one go (the
// whole text escaped into one string), so a cache file of many megabytes would hold the page up for a
// noticeable time: a large text goes in pieces, with a turn for the page between them, and the shell
// replaces the file only once the last piece has come. Writes of one file run one after another.
import { giveWay } from './giveWay';

/** About this many characters a message. */
export const CACHE_PIECE = 256 * 1024;

/** The text cut into pieces of about `size` characters, never between the two halves of a surrogate pair. */
export function textPieces(text: string, size = CACHE_PIECE): string[] {
  const pieces: string[] = [];
  let from = 0;
  while (from < text.length) {
    let to = Math.min(text.length, from + size);
    const code = text.charCodeAt(to - 1);
    if (to < text.length && code >= 0xd800 && code <= 0xdbff) to -= 1;
    pieces.push(text.slice(from, to));
    from = to;
  }
  return pieces;
}

/**
 * The adapter's `writeCache`: one file's writes in order, each packed by `pack` first, a large text (or one
 * given in pieces) in pieces.
 */
export function cacheWriter(
  invoke: (cmd: string, args: object) => Promise<unknown>,
  size = CACHE_PIECE,
  pack: (text: string | readonly string[], name: string) => Promise<string | readonly string[]> = async (text) => text,
): (name: string, text: string | readonly string[]) => Promise<void> {
  const tails = new Map<string, Promise<void>>();
  const write = async (name: string, given: string | readonly string[]): Promise<void> => {
    const text = await pack(given, name);
    const pieces = typeof text === 'string' ? textPieces(text, size) : text;
    if (pieces.length <= 1) {
      await invoke('plugin:cache|write_text', { name, text: pieces[0] ?? '' });
      return;
    }
    for (const [at, piece] of pieces.entries()) {
      if (at > 0) await giveWay();
      await invoke('plugin:cache|write_piece', {
        name,
        text: piece,
        first: at === 0,
        last: at === pieces.length - 1,
      });
    }
  };
  return (name, text) => {
    const run = (tails.get(name) ?? Promise.resolve()).then(
      () => write(name, text),
      () => write(name, text),
    );
    tails.set(name, run);
    const settle = () => {
      if (tails.get(name) === run) tails.delete(name);
    };
    run.then(settle, settle);
    return run;
  };
}
