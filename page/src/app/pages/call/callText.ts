// Texts of a saved call's page, from the record.
import { clockText, durationText, elapsedSince, longDate } from '../../../foundation/dates';
import { type ActionItem, callDuration, type CallHead, type CallLine, type CallRecord } from '../../../library/record';

/** "<long day> · <time> · <duration> · <app>", empty parts left out. */
export function callMetaLine(call: CallHead): string {
  const seconds = callDuration(call);
  return [longDate(call.startedAt), clockText(call.startedAt), seconds > 0 ? durationText(seconds) : '', call.app ?? '']
    .filter((part) => part !== '')
    .join(' · ');
}

/** An action item's owner and due day: "You", "Them" or the name, and "due <due>". */
export function ownerDueText(item: ActionItem): string {
  const owner = item.owner === 'me' ? 'You' : item.owner === 'them' ? 'Them' : (item.owner ?? '');
  return [owner, item.due === undefined || item.due === '' ? '' : `due ${item.due}`]
    .filter((part) => part !== '')
    .join(' · ');
}

export interface Turn {
  speaker: CallLine['speaker'];
  /** "m:ss" from the call's start. */
  at: string;
  text: string;
}

/** Consecutive lines of one speaker as one turn. */
export function transcriptTurns(call: CallRecord): Turn[] {
  const turns: Turn[] = [];
  for (const line of call.lines) {
    const last = turns[turns.length - 1];
    if (last?.speaker === line.speaker) last.text = `${last.text} ${line.text}`;
    else turns.push({ speaker: line.speaker, at: elapsedSince(line.at, call.startedAt), text: line.text });
  }
  return turns;
}
