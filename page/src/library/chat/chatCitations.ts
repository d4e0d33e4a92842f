// Calls cited in a chat answer: the model writes "[[call:<id>]]" after a claim, and the chat view
// turns each cited id into a small number and, once the answer is whole, a button to the call.

export type CitationPart = { kind: 'text'; text: string } | { kind: 'citation'; id: string };

const OPEN = '[[call:';
const CLOSE = ']]';

/** The ids inside one marker: split at commas, trimmed, a leading "call:" removed, empties dropped. */
function markerIds(inside: string): string[] {
  return inside
    .split(',')
    .map((part) => part.trim())
    .map((part) => (part.startsWith('call:') ? part.slice('call:'.length).trim() : part))
    .filter((id) => id !== '');
}

/** The length of the longest end of `text` that begins the marker ("[", "[[", "[[c", …). */
function partialOpening(text: string): number {
  for (let n = Math.min(OPEN.length - 1, text.length); n > 0; n--) {
    if (text.endsWith(OPEN.slice(0, n))) return n;
  }
  return 0;
}

/**
 * The answer as plain text and citations, in order. While the answer streams, an unclosed marker and
 * an end that may become one are held back, so that half a marker never flashes on screen; once the
 * answer is complete they are shown as the text they are.
 */
export function citationParts(text: string, streaming: boolean): CitationPart[] {
  const parts: CitationPart[] = [];
  const addText = (piece: string): void => {
    if (piece === '') return;
    const last = parts[parts.length - 1];
    if (last?.kind === 'text') parts[parts.length - 1] = { kind: 'text', text: last.text + piece };
    else parts.push({ kind: 'text', text: piece });
  };
  let at = 0;
  for (;;) {
    const open = text.indexOf(OPEN, at);
    if (open < 0) {
      const rest = text.slice(at);
      addText(streaming ? rest.slice(0, rest.length - partialOpening(rest)) : rest);
      return parts;
    }
    addText(text.slice(at, open));
    const close = text.indexOf(CLOSE, open + OPEN.length);
    if (close < 0) {
      if (!streaming) addText(text.slice(open));
      return parts;
    }
    for (const id of markerIds(text.slice(open + OPEN.length, close))) parts.push({ kind: 'citation', id });
    at = close + CLOSE.length;
  }
}

/** The distinct cited ids, in the order they first appear. */
export function parseCitations(text: string): string[] {
  const ids: string[] = [];
  for (const part of citationParts(text, false)) {
    if (part.kind === 'citation' && !ids.includes(part.id)) ids.push(part.id);
  }
  return ids;
}
