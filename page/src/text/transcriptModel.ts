// The live transcript: one line per speaker turn, folded from the speech
// service's volatile and final events.

import { detectQuestion } from './questionDetection';
import { sentenceTail } from './sentences';
import type { Speaker, TranscriptEvent } from '../foundation/records';
import { charCount } from '../foundation/strings';
import { spokenWords, wordOverlap } from './topicMatching';

export interface TranscriptLine {
  readonly id: string;
  readonly speaker: Speaker;
  /** Settled text of the turn. */
  readonly finalText: string;
  /** Text still being recognised; replaced whole by each volatile event. */
  readonly volatileText: string;
  /** Milliseconds since the epoch. */
  readonly startedAt: number;
  readonly updatedAt: number;
  readonly isQuestion: boolean;
}

/** A pause this long, or the other side speaking, ends a turn. */
export const TURN_GAP_MS = 6000;
/** How far back the user's microphone may be echoing the other side. */
export const ECHO_WINDOW_MS = 8000;
export const ECHO_THRESHOLD = 0.6;

let lineCounter = 0;

function newLineId(at: number): string {
  return `line-${Math.trunc(at).toString(36)}-${(lineCounter++).toString(36)}`;
}

/** Runs of white space become single blanks; "" means no text. */
export function normalizeSpeech(text: string): string {
  return text.split(/\s+/).filter(Boolean).join(' ');
}

export function lineText(line: TranscriptLine): string {
  if (!line.finalText) return line.volatileText;
  if (!line.volatileText) return line.finalText;
  return `${line.finalText} ${line.volatileText}`;
}

function isEmpty(line: TranscriptLine): boolean {
  return !line.finalText && !line.volatileText;
}

export class TranscriptModel {
  readonly turnGap = TURN_GAP_MS;
  private readonly list: TranscriptLine[] = [];
  // Only a speaker's last line can still change, so its index is kept at hand.
  private readonly last: Record<Speaker, number> = { you: -1, them: -1 };
  // The end of each speaker's last final text, enough for the question test:
  // a long turn must not be re-read on every final event.
  private readonly finalTail: Record<Speaker, { id: string; text: string } | null> = { you: null, them: null };
  // What the other side said lately, piece by piece, for echo suppression.
  private recentThem: { at: number; text: string }[] = [];
  private latestThemAt = -Infinity;

  /** Oldest first. Line objects are replaced, never changed, on every update. */
  get lines(): readonly TranscriptLine[] {
    return this.list;
  }

  /** Index of the speaker's last line, or -1. */
  lastIndex(speaker: Speaker): number {
    return this.last[speaker];
  }

  /** Index of the line that takes the speaker's next text at `at`, or -1 for a new turn. */
  openIndex(speaker: Speaker, at: number): number {
    const index = this.last[speaker];
    const line = this.list[index];
    if (!line) return -1;
    if (line.volatileText) return index;
    const newest = index === this.list.length - 1;
    return newest && at - line.updatedAt < this.turnGap ? index : -1;
  }

  startLine(speaker: Speaker, at: number): number {
    this.list.push({
      id: newLineId(at),
      speaker,
      finalText: '',
      volatileText: '',
      startedAt: at,
      updatedAt: at,
      isQuestion: false,
    });
    const index = this.list.length - 1;
    this.last[speaker] = index;
    return index;
  }

  /** Removes the line at index when it holds no text; answers whether it did. */
  dropIfEmpty(index: number): boolean {
    const line = this.list[index];
    if (!line || !isEmpty(line)) return false;
    this.list.splice(index, 1);
    for (const speaker of ['you', 'them'] as const) {
      const kept = this.last[speaker];
      if (kept > index) this.last[speaker] = kept - 1;
      else if (kept === index) this.last[speaker] = this.findLast(speaker, index - 1);
    }
    return true;
  }

  applyVolatile(speaker: Speaker, text: string, at: number = Date.now()): TranscriptLine | null {
    const words = normalizeSpeech(text);
    let index = this.openIndex(speaker, at);
    if (!words) {
      const line = this.list[index];
      if (line) {
        this.list[index] = { ...line, volatileText: '' };
        this.dropIfEmpty(index);
      }
      return null;
    }
    if (index < 0) index = this.startLine(speaker, at);
    return this.replace(index, { volatileText: words, updatedAt: at });
  }

  applyFinal(speaker: Speaker, text: string, at: number = Date.now()): TranscriptLine | null {
    const words = normalizeSpeech(text);
    let index = this.openIndex(speaker, at);
    if (index < 0) {
      if (!words) return null;
      index = this.startLine(speaker, at);
    }
    const line = this.list[index];
    if (!line) return null;
    let next: TranscriptLine = { ...line, volatileText: '' };
    if (words) {
      const finalText = line.finalText ? `${line.finalText} ${words}` : words;
      next = { ...next, finalText, updatedAt: at, isQuestion: this.endsInQuestion(line, words) };
      if (speaker === 'them') this.rememberThem(words, at);
    }
    this.list[index] = next;
    return this.dropIfEmpty(index) ? null : next;
  }

  /** Clears the volatile text of the speaker's last line, dropping it when nothing is left. */
  discardVolatile(speaker: Speaker): void {
    const index = this.last[speaker];
    const line = this.list[index];
    if (!line || !line.volatileText) return;
    this.list[index] = { ...line, volatileText: '' };
    this.dropIfEmpty(index);
  }

  /**
   * The transcript as prompt text, newest lines first until the budget
   * (code points) is spent; the newest line always goes in, however long.
   */
  recentText(maxChars = 6000): string {
    const taken: string[] = [];
    let total = 0;
    for (let i = this.list.length - 1; i >= 0; i--) {
      const line = this.list[i];
      if (!line || isEmpty(line)) continue;
      const entry = `${line.speaker.toUpperCase()}: ${lineText(line)}`;
      const length = charCount(entry);
      if (taken.length > 0 && total + length > maxChars) break;
      taken.push(entry);
      total += length + 1;
    }
    return taken.reverse().join('\n');
  }

  /** Text of the other side's lines updated at or after `since`. */
  themText(since: number): string {
    const texts: string[] = [];
    let lookingForThem = false;
    for (let i = this.list.length - 1; i >= 0; i--) {
      const line = this.list[i];
      if (!line) continue;
      if (line.speaker === 'them' && line.updatedAt >= since) texts.push(lineText(line));
      if (lookingForThem && line.speaker === 'them') break;
      if (!lookingForThem && line.startedAt < since) {
        // Older lines stopped changing when their speaker's next line began,
        // which was before `since`. Only the other side's last line before a
        // user line may have been updated since; a THEM line here ends the walk.
        if (line.speaker === 'them') break;
        lookingForThem = true;
      }
    }
    return texts.reverse().join(' ');
  }

  /**
   * Whether a text of the user's is their microphone hearing what the other
   * side said in the last 8 s. Only the words of those seconds count, not
   * the whole of a long turn still being updated: against a monologue, any
   * short reply of common words would pass for an echo and be lost.
   */
  isEcho(text: string, at: number = Date.now()): boolean {
    // wordOverlap needs three words; spare collecting the other side's text for fewer.
    if (spokenWords(text).length < 3) return false;
    return wordOverlap(text, this.themSaidSince(at - ECHO_WINDOW_MS), ECHO_THRESHOLD);
  }

  /** The other side's final pieces and pending volatile text from `since` on. */
  themSaidSince(since: number): string {
    const texts = this.recentThem.filter((piece) => piece.at >= since).map((piece) => piece.text);
    const pending = this.list[this.last.them];
    if (pending?.volatileText && pending.updatedAt >= since) texts.push(pending.volatileText);
    return texts.join(' ');
  }

  private rememberThem(words: string, at: number): void {
    this.latestThemAt = Math.max(this.latestThemAt, at);
    this.recentThem.push({ at, text: words });
    const keepFrom = this.latestThemAt - ECHO_WINDOW_MS;
    const firstKept = this.recentThem.findIndex((piece) => piece.at >= keepFrom);
    if (firstKept > 0) this.recentThem = this.recentThem.slice(firstKept);
  }

  /** detectQuestion on the line's final text with `words` appended, reading only its tail. */
  private endsInQuestion(line: TranscriptLine, words: string): boolean {
    const kept = this.finalTail[line.speaker];
    const tail = kept?.id === line.id ? kept.text : sentenceTail(line.finalText, 2);
    const text = tail ? `${tail} ${words}` : words;
    this.finalTail[line.speaker] = { id: line.id, text: sentenceTail(text, 2) };
    return detectQuestion(text) !== null;
  }

  private replace(index: number, change: Partial<TranscriptLine>): TranscriptLine | null {
    const line = this.list[index];
    if (!line) return null;
    const next = { ...line, ...change };
    this.list[index] = next;
    return next;
  }

  private findLast(speaker: Speaker, from: number): number {
    for (let i = from; i >= 0; i--) if (this.list[i]?.speaker === speaker) return i;
    return -1;
  }
}

/**
 * Folds one transcript event into the model and answers the line that took
 * it, or null. A user text that echoes the other side is ignored and clears
 * the user's pending volatile text instead.
 */
export function foldTranscriptEvent(
  model: TranscriptModel,
  event: TranscriptEvent,
  at: number = Date.now(),
): TranscriptLine | null {
  if (event.speaker === 'you' && model.isEcho(event.text, at)) {
    model.discardVolatile('you');
    return null;
  }
  return event.kind === 'volatile'
    ? model.applyVolatile(event.speaker, event.text, at)
    : model.applyFinal(event.speaker, event.text, at);
}
