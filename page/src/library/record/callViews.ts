// Small views of a saved call that several features share.
import { attendeeName, charCount } from '../../foundation/strings';
import type { CallHead } from './callHeads';
import { type ActionItem, type CallRecord, otherAttendees } from './callRecord';

/** Seconds from start to end; 0 while the end is unknown (never negative). */
export function callDuration(record: CallHead): number {
  if (!record.endedAt) return 0;
  return Math.max(0, (record.endedAt.getTime() - record.startedAt.getTime()) / 1000);
}

const WORD = /\S+/g;
const wordCount = (text: string): number => text.match(WORD)?.length ?? 0;

/** Each side's share of all spoken words. */
export function talkShare(record: CallRecord): { you: number; them: number } {
  let you = 0;
  let them = 0;
  for (const line of record.lines) {
    if (line.speaker === 'you') you += wordCount(line.text);
    else them += wordCount(line.text);
  }
  const total = you + them;
  return total === 0 ? { you: 0, them: 0 } : { you: you / total, them: them / total };
}

/** "YOU: …" lines, stopping before the first line that would pass `limit` code points. */
export function transcriptText(record: CallRecord, limit = Number.POSITIVE_INFINITY): string {
  let text = '';
  let count = 0;
  for (const line of record.lines) {
    const next = `${line.speaker.toUpperCase()}: ${line.text}\n`;
    const size = charCount(next);
    if (count + size > limit) break;
    text += next;
    count += size;
  }
  return text;
}

/**
 * The call's end as "YOU: …" lines: the last whole lines within `limit` code points, so that a long
 * call keeps what was said last (where its decisions and promises usually are).
 */
export function transcriptTail(record: CallRecord, limit: number): string {
  const kept: string[] = [];
  let count = 0;
  for (let i = record.lines.length - 1; i >= 0; i--) {
    const line = record.lines[i];
    if (!line) continue;
    const next = `${line.speaker.toUpperCase()}: ${line.text}\n`;
    const size = charCount(next);
    if (count + size > limit) break;
    kept.push(next);
    count += size;
  }
  return kept.reverse().join('');
}

/**
 * Writes the call's digest a piece at a time, in order, each piece handed to `write`: the digest is the
 * pieces joined. Quick find learns a call's words from these pieces without the digest's string being made
 * (at 100,000 calls those strings were most of what its learning left to collect).
 */
export function writeCallDigest(record: CallHead, write: (piece: string) => void): void {
  let lines = 0;
  const line = (piece: string): void => {
    if (lines++ > 0) write('\n');
    write(piece);
  };
  const others = otherAttendees(record);
  if (others.length > 0) {
    line('With: ');
    others.forEach((a, at) => {
      if (at > 0) write(', ');
      if (a.name && a.email) {
        write(a.name);
        write(' <');
        write(a.email);
        write('>');
      } else write(attendeeName(a));
    });
  }
  if (record.brief !== '') {
    line('Intent: ');
    write(record.brief);
  }
  const s = record.summary;
  if (s) {
    line('Summary: ');
    write(s.overview);
    const list = (heading: string, items: readonly string[]): void => {
      if (items.length === 0) return;
      line(heading);
      for (const item of items) {
        line('- ');
        write(item);
      }
    };
    list('Key points:', s.keyPoints);
    list('Decisions:', s.decisions);
    if (s.actionItems.length > 0) {
      line('Action items:');
      for (const item of s.actionItems) writeItem(item, line, write);
    }
    list('Follow-ups:', s.followUps);
  }
  const notes = record.notes.trim();
  if (notes !== '') {
    line('My notes:\n');
    write(notes);
  }
}

function writeItem(item: ActionItem, line: (piece: string) => void, write: (piece: string) => void): void {
  line(item.done ? '- [x] ' : '- [ ] ');
  write(item.text);
  if (item.owner !== undefined) {
    write(' (owner: ');
    write(item.owner);
    write(')');
  }
  if (item.due !== undefined) {
    write(' (due ');
    write(item.due);
    write(')');
  }
}

/** A plain-text digest of who, why and what came of the call. */
export function callDigest(record: CallHead): string {
  const pieces: string[] = [];
  writeCallDigest(record, (piece) => pieces.push(piece));
  return pieces.join('');
}
