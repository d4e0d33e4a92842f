// Writing a call's notes: the model it asks, the texts a failure leaves on the call page, and how new
// notes join the saved record.
import type { CallRecord } from '../record';
import { micBarelyCaptured, type ModelChoice, type ParsedNotes } from '../knowledge';

export const NOTES_MODEL: ModelChoice = { model: 'gemini-flash-latest', maxOutputTokens: 6144 };

export const NOTES_GONE = 'That call is no longer on disk.';
export const NOTES_NOTHING = 'Nothing was said or noted on this call.';
export const NOTES_SIGNED_OUT = 'Sign in to norvu to write notes.';
export const NOTES_UNREADABLE = "The notes came back in a form norvu couldn't read. Try again.";
export const NOTES_CUT_OFF = 'The notes came back cut off. Your earlier notes are kept. Try again.';

/** Whether there is anything to write notes from. */
export function hasNotesMaterial(record: CallRecord): boolean {
  return record.lines.length > 0 || record.notes.trim() !== '';
}

/**
 * The saved record with new notes: action items the user ticked keep their tick when the new
 * notes name them again (ignoring case); the coaching goes when the user's side was never heard;
 * a call without an event takes the suggested title only on its first notes, and only when the
 * user has not renamed it meanwhile.
 */
export function mergeNotes(current: CallRecord, asked: CallRecord, notes: ParsedNotes): CallRecord {
  const done = new Set(
    (current.summary?.actionItems ?? []).filter((item) => item.done).map((item) => item.text.toLowerCase()),
  );
  const summary = {
    ...notes.summary,
    actionItems: notes.summary.actionItems.map((item) =>
      done.has(item.text.toLowerCase()) ? { ...item, done: true } : item,
    ),
  };
  if (micBarelyCaptured(asked)) delete summary.coaching;
  const next: CallRecord = { ...current, summary };
  const firstNotes = current.event === undefined && current.summary === undefined;
  if (firstNotes && current.title === asked.title && notes.suggestedTitle !== undefined) {
    next.title = notes.suggestedTitle;
  }
  return next;
}
