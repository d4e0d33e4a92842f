// A saved call cut into the pieces the call search ranks: one summary chunk (who, why and what came
// of it) and transcript chunks of at most 1,200 code points that overlap by whole pieces.
import { charCount } from '../../foundation/strings';
import { callDigest, type CallRecord } from '../record';

export interface SearchChunk {
  callID: string;
  /** The call's title. */
  title: string;
  /** The call's start. */
  date: Date;
  /** Seconds from the call's start to the chunk's first line; 0 for the summary. */
  offset: number;
  kind: 'summary' | 'transcript';
  text: string;
}

export const CHUNK_SIZE = 1200;
export const CHUNK_OVERLAP = 200;

interface Piece {
  text: string;
  length: number;
  offset: number;
}

/** Cuts a run longer than the limit into pieces of the limit (scripts without spaces have such runs). */
function cutRun(points: string[], limit: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < points.length; i += limit) out.push(points.slice(i, i + limit).join(''));
  return out;
}

/**
 * The text in pieces of at most `limit` code points, broken at single spaces; a word longer than
 * the limit is cut into pieces of the limit.
 */
export function splitAtSpaces(text: string, limit = CHUNK_SIZE): string[] {
  if (charCount(text) <= limit) return [text];
  const pieces: string[] = [];
  let current: string | undefined;
  let currentLength = 0;
  for (const word of text.split(' ')) {
    const points = Array.from(word);
    if (current !== undefined && currentLength + 1 + points.length <= limit) {
      current += ` ${word}`;
      currentLength += 1 + points.length;
      continue;
    }
    if (points.length <= limit) {
      if (current !== undefined) pieces.push(current);
      current = word;
      currentLength = points.length;
      continue;
    }
    // A run without spaces fills the rest of the current piece, then goes on in pieces of the limit.
    let rest = points;
    if (current !== undefined) {
      const room = limit - currentLength - 1;
      if (room > 0) {
        current += ` ${points.slice(0, room).join('')}`;
        rest = points.slice(room);
      }
      pieces.push(current);
    }
    const cut = cutRun(rest, limit);
    const last = cut.pop() ?? '';
    pieces.push(...cut);
    current = last;
    currentLength = charCount(last);
  }
  if (current !== undefined) pieces.push(current);
  return pieces;
}

function transcriptPieces(call: CallRecord): Piece[] {
  const start = call.startedAt.getTime();
  return call.lines.flatMap((line) => {
    const offset = Math.max(0, (line.at.getTime() - start) / 1000);
    return splitAtSpaces(`${line.speaker.toUpperCase()}: ${line.text}`).map((piece) => {
      const text = `${piece}\n`;
      return { text, length: charCount(text), offset };
    });
  });
}

export function chunkCall(call: CallRecord): SearchChunk[] {
  const chunk = (kind: SearchChunk['kind'], offset: number, text: string): SearchChunk => ({
    callID: call.id,
    title: call.title,
    date: call.startedAt,
    offset,
    kind,
    text,
  });
  const chunks: SearchChunk[] = [];
  const digest = callDigest(call);
  if (digest !== '') chunks.push(chunk('summary', 0, digest));

  const pieces = transcriptPieces(call);
  let start = 0;
  while (start < pieces.length) {
    let end = start + 1;
    let total = pieces[start]?.length ?? 0;
    while (end < pieces.length && total + (pieces[end]?.length ?? 0) <= CHUNK_SIZE) {
      total += pieces[end]?.length ?? 0;
      end += 1;
    }
    const text = pieces
      .slice(start, end)
      .map((piece) => piece.text)
      .join('')
      .replace(/^\n+|\n+$/g, '');
    chunks.push(chunk('transcript', pieces[start]?.offset ?? 0, text));
    if (end === pieces.length) break;
    // The next chunk repeats the last pieces of this one (at least 200 code points of them), so a
    // passage cut at a chunk's edge is still whole in one of the two.
    let next = end;
    let covered = 0;
    while (covered < CHUNK_OVERLAP && next > start + 1) {
      next -= 1;
      covered += pieces[next]?.length ?? 0;
    }
    start = next;
  }
  return chunks;
}
