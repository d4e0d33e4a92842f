// Bookmarks: a time-stamped line in the user's own notes marking the current moment of the call.
import type { Speaker } from '../foundation/records';
import { pad2 } from '../foundation/dates';
import { speakerLabel } from '../foundation/strings';

/** Whole minutes and seconds, each at least two digits: "01:05", "105:00". */
export function bookmarkMark(elapsedSeconds: number): string {
  const seconds = Math.max(0, Math.floor(elapsedSeconds));
  return `${pad2(Math.floor(seconds / 60))}:${pad2(seconds % 60)}`;
}

/** The bookmark's line, ended with a line break so that what is typed next starts a line of its own. */
export function bookmarkLine(elapsedSeconds: number, last?: { speaker: Speaker; text: string }): string {
  const line = `- ${bookmarkMark(elapsedSeconds)} Important: `;
  return `${last ? `${line}${speakerLabel(last.speaker)}: ${last.text}` : line}\n`;
}

/** The notes with one more line at their end. */
export function appendLine(notes: string, line: string): string {
  if (notes === '') return line;
  return notes.endsWith('\n') ? notes + line : `${notes}\n${line}`;
}
