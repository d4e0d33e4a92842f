// Helpers that run beside the suggestions while a call is recorded: nudges, running AI notes and
// bookmarks in the user's notes.
import { charCount } from '../foundation/strings';
import { liveNotesPrompt } from '../text/promptPack';
import { lineText } from '../text/transcriptModel';
import { appendLine, bookmarkLine } from './bookmark';
import { LiveSuggestions } from './liveSuggestions';
import { NUDGE_INTERVAL_MS, nextNudge, nudgeKey, type NudgeLine } from './nudges';

export const LIVE_NOTES_INTERVAL_MS = 90_000;
/** Live notes are written again only after this many more characters of final text. */
export const LIVE_NOTES_GROWTH = 300;
const LIVE_NOTES_BUDGET = 60_000;

export class LiveHelpers extends LiveSuggestions {
  private liveNotesTotal = 0;
  private liveNotesRequest: AbortController | undefined;

  protected startNudges(generation: number): void {
    this.timers.push(setInterval(() => this.checkNudge(generation), NUDGE_INTERVAL_MS));
  }

  protected startLiveNotes(generation: number): void {
    this.liveNotesTotal = 0;
    this.liveNotesRequest = undefined;
    this.timers.push(setInterval(() => this.writeLiveNotes(generation), LIVE_NOTES_INTERVAL_MS));
  }

  protected stopLiveNotes(): void {
    this.liveNotesRequest?.abort();
    this.liveNotesRequest = undefined;
  }

  dismissNudge(): void {
    if (!this.nudge) return;
    this.dismissedNudges.add(nudgeKey(this.nudge));
    this.nudge = undefined;
    this.notify();
  }

  answerNudge(): Promise<void> {
    const nudge = this.nudge;
    if (nudge?.kind !== 'unanswered') return Promise.resolve();
    this.dismissNudge();
    return this.suggest({ kind: 'question', text: nudge.question });
  }

  /** Marks the current moment in the user's notes, with what was said last. */
  bookmark(): void {
    if (!this.isListening || this.startedAt === undefined) return;
    const elapsed = Math.floor((this.deps.now() - this.startedAt) / 1000);
    const last = this.transcript.lines[this.transcript.lines.length - 1];
    const line = bookmarkLine(elapsed, last && { speaker: last.speaker, text: lineText(last) });
    this.notes = appendLine(this.notes, line);
    this.notify();
  }

  private checkNudge(generation: number): void {
    if (generation !== this.generation || !this.isListening || !this.liveAssistantOn) return;
    const name = this.packName;
    if (name !== undefined) {
      // The user may approve a card during the call; a nudge check is a cheap moment to notice.
      this.deps.knowledge.cards(name).then(
        (cards) => {
          if (generation === this.generation && this.isListening) this.cards = cards;
        },
        () => undefined,
      );
    }
    const lines: NudgeLine[] = this.transcript.lines.map((line) => ({
      speaker: line.speaker,
      text: lineText(line),
      startedAt: line.startedAt,
      updatedAt: line.updatedAt,
      isQuestion: line.isQuestion,
    }));
    const next = nextNudge(lines, this.deps.now(), this.dismissedNudges);
    if (JSON.stringify(next) === JSON.stringify(this.nudge)) return;
    this.nudge = next;
    this.notify();
  }

  private writeLiveNotes(generation: number): void {
    if (generation !== this.generation || this.liveNotesRequest || !this.isListening || this.finishing) return;
    if (!this.liveAssistantOn) return;
    const total = this.transcript.lines.reduce((sum, line) => sum + charCount(line.finalText), 0);
    if (total - this.liveNotesTotal <= LIVE_NOTES_GROWTH) return;
    const client = this.deps.model.makeClient();
    if (!client) return;
    this.liveNotesTotal = total;
    const request = new AbortController();
    this.liveNotesRequest = request;
    void (async () => {
      try {
        let reply = '';
        for await (const piece of client.stream(
          liveNotesPrompt,
          this.transcript.recentText(LIVE_NOTES_BUDGET),
          request.signal,
        )) {
          reply += piece;
        }
        if (request.signal.aborted || generation !== this.generation) return;
        if (!this.isListening || !this.liveAssistantOn) return;
        this.liveNotes = reply.trim();
        this.liveNotesUpdatedAt = this.deps.now();
        this.notify();
      } catch {
        // The previous notes stay.
      } finally {
        if (this.liveNotesRequest === request) this.liveNotesRequest = undefined;
      }
    })();
  }
}
