// Small views of a saved call that several features share.
import { attendeeName, charCount } from '../../foundation/strings';
import type { CallHead } from './callHeads';
import { type ActionItem, type Attendee, type CallRecord, otherAttendees } from './callRecord';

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

function digestName(a: Attendee): string {
  if (a.name && a.email) return `${a.name} <${a.email}>`;
  return attendeeName(a);
}

function digestItem(item: ActionItem): string {
  let line = `- [${item.done ? 'x' : ' '}] ${item.text}`;
  if (item.owner !== undefined) line += ` (owner: ${item.owner})`;
  if (item.due !== undefined) line += ` (due ${item.due})`;
  return line;
}

/** A plain-text digest of who, why and what came of the call. */
export function callDigest(record: CallHead): string {
  const out: string[] = [];
  const others = otherAttendees(record);
  if (others.length > 0) out.push(`With: ${others.map(digestName).join(', ')}`);
  if (record.brief !== '') out.push(`Intent: ${record.brief}`);
  const s = record.summary;
  if (s) {
    out.push(`Summary: ${s.overview}`);
    const list = (heading: string, items: string[]): void => {
      if (items.length > 0) out.push(heading, ...items.map((i) => `- ${i}`));
    };
    list('Key points:', s.keyPoints);
    list('Decisions:', s.decisions);
    if (s.actionItems.length > 0) out.push('Action items:', ...s.actionItems.map(digestItem));
    list('Follow-ups:', s.followUps);
  }
  if (record.notes.trim() !== '') out.push(`My notes:\n${record.notes.trim()}`);
  return out.join('\n');
}
