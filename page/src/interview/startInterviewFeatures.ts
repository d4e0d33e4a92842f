// Ties the interview side into the main page: loads the interview stores, serves the two side windows,
// follows the live recording (a fresh copilot and collector per call, interview mode by the user's
// setting or a marked meeting, the interviewer's new words to the copilot) and starts recordings of
// marked in-person interviews by itself.
import type { CalendarEvent } from '../library/record';
import type { TranscriptLine } from '../text/transcriptModel';
import type { TabSetup } from './copilotTypes';
import type { InterviewCopilot } from './interviewCopilot';

/** A meeting marked as an interview, as the marked-meetings store keeps it. */
export interface MeetingMarkView {
  readonly isInterview: boolean;
  readonly tabs?: readonly TabSetup[] | undefined;
}

export interface InterviewStartupDeps {
  /** Only the program serves side windows; the preview shows them inside the main page. */
  inShell: boolean;
  copilot: Pick<InterviewCopilot, 'reset' | 'configureTabs' | 'setActive' | 'heard'>;
  /** The repository collector: emptied at each call, told when it ends. */
  collector: { reset(): void; endCall(): void };
  /** Loads the interview profile and the marked meetings together; a failure shows in their stores. */
  load(): Promise<void>;
  mark(eventID: string): MeetingMarkView | undefined;
  live: {
    subscribe(listener: () => void): () => void;
    readonly isListening: boolean;
    readonly isStarting: boolean;
    readonly hasUnsavedCall: boolean;
    readonly event: CalendarEvent | undefined;
    readonly transcript: { readonly lines: readonly TranscriptLine[] };
  };
  calendar: { readonly events: readonly CalendarEvent[] };
  mode(): 'off' | 'auto' | 'always';
  windows: { showInterview(): Promise<void>; hideRepo(): Promise<void> };
  serveWindows(): void;
  /** Starts a recording for the event the way the user's start does. */
  startRecording(event: CalendarEvent): void;
  now?: () => number;
}

export const IN_PERSON_CHECK_MS = 30_000;
export const IN_PERSON_START_WINDOW_MS = 10 * 60_000;

/** The new words of a THEM line's final text: what follows the text seen before, else all of it. */
export function newWords(before: string | undefined, now: string): string {
  if (before !== undefined && now.startsWith(before)) return now.slice(before.length).trim();
  return now.trim();
}

/** The first marked in-person interview that began less than ten minutes ago and is not over. */
export function inPersonInterview(
  events: readonly CalendarEvent[],
  isInterview: (eventID: string) => boolean,
  started: ReadonlySet<string>,
  now: number,
): CalendarEvent | undefined {
  return events.find((event) => {
    const start = event.start.getTime();
    return (
      isInterview(event.id) &&
      (event.meetingURL ?? '').trim() === '' &&
      !started.has(event.id) &&
      start <= now &&
      now - start < IN_PERSON_START_WINDOW_MS &&
      now < event.end.getTime()
    );
  });
}

/** Runs once per main page; its subscription, check and serving last as long as the page. */
export async function startInterviewFeatures(deps: InterviewStartupDeps): Promise<void> {
  const now = deps.now ?? Date.now;
  await deps.load().catch(() => undefined);
  if (deps.inShell) deps.serveWindows();

  const { live, copilot } = deps;
  let wasRecording = live.isListening || live.isStarting;
  const seen = new Map<string, string>();

  // The calendar event of a recording is known only once it listens (whichever road started it), so
  // the mode and the meeting's mark are looked up then, once per recording.
  let markPending = false;

  const onRecordingStart = () => {
    deps.collector.reset();
    copilot.reset();
    seen.clear();
    markPending = true;
  };

  const applyMode = () => {
    markPending = false;
    const mode = deps.mode();
    const event = live.event;
    const mark = event ? deps.mark(event.id) : undefined;
    if (mode !== 'always' && !(mode === 'auto' && mark?.isInterview === true)) return;
    if (mark?.tabs && mark.tabs.length > 0) copilot.configureTabs(mark.tabs);
    copilot.setActive(true);
    void deps.windows.showInterview().catch(() => undefined);
  };

  const hearNewWords = () => {
    for (const line of live.transcript.lines) {
      if (line.speaker !== 'them' || line.finalText.trim() === '') continue;
      const before = seen.get(line.id);
      if (before === line.finalText) continue;
      seen.set(line.id, line.finalText);
      const words = newWords(before, line.finalText);
      if (words !== '') copilot.heard(words);
    }
  };

  // The start and stop steps follow changes of the recording state, not every change of the call.
  live.subscribe(() => {
    const recording = live.isListening || live.isStarting;
    if (recording && !wasRecording) {
      wasRecording = true;
      onRecordingStart();
    } else if (!recording && wasRecording) {
      wasRecording = false;
      markPending = false;
      deps.collector.endCall();
      void deps.windows.hideRepo().catch(() => undefined);
    }
    if (live.isListening && markPending) applyMode();
    if (live.isListening) hearNewWords();
  });

  // Marked interviews without a meeting link (in person) start recording by themselves, once each.
  const startedByItself = new Set<string>();
  setInterval(() => {
    if (live.isListening || live.isStarting || live.hasUnsavedCall) return;
    const event = inPersonInterview(
      deps.calendar.events,
      (id) => deps.mark(id)?.isInterview === true,
      startedByItself,
      now(),
    );
    if (!event) return;
    startedByItself.add(event.id);
    deps.startRecording(event);
  }, IN_PERSON_CHECK_MS);
}
