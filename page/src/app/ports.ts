// What the main window needs of the stores that other parts of the page own, by the names those
// stores use. `features.ts` plugs in each real store; a stand-in holds the place until it exists.
import type { CalendarEvent, CallRecord } from '../library/record';
import type { ObservableStore } from '../foundation/store';
import type { MeetingChat } from '../library/chat';
import type { TranscriptLine } from '../text/transcriptModel';

export type Subscribable = Pick<ObservableStore, 'subscribe' | 'getVersion'>;

export type LiveStatus =
  | { kind: 'idle' }
  | { kind: 'preparing'; step: string }
  /** since: epoch milliseconds. */
  | { kind: 'listening'; since: number }
  | { kind: 'failed'; message: string };

/** The live-call controller: the recording in progress and the call waiting to be saved. */
export interface LiveCall extends Subscribable {
  readonly status: LiveStatus;
  readonly isListening: boolean;
  readonly isStarting: boolean;
  readonly hasUnsavedCall: boolean;
  readonly pendingCallID: string | undefined;
  readonly isSavingCall: boolean;
  /** Why the call's recovery copy cannot be written, while it cannot. */
  readonly copyError: string | undefined;
  readonly callTitle: string;
  readonly event: CalendarEvent | undefined;
  readonly brief: string;
  readonly notes: string;
  readonly liveNotes: string;
  /** Epoch milliseconds. */
  readonly startedAt: number | undefined;
  readonly lastSavedCall: CallRecord | undefined;
  readonly transcript: { recentText(maxChars?: number): string; readonly lines: readonly TranscriptLine[] };
  /** What the transcript view shows beside the lines (the side panel's and the meeting page's). */
  readonly themName: string | undefined;
  readonly heardThem: boolean;
  readonly warning: string | undefined;
  onCallSaved: ((call: CallRecord) => void) | undefined;
  eventProvider: (() => CalendarEvent | undefined) | undefined;
  /** Starts recording; `note`: the New note's text joins it. */
  start(options?: { note?: boolean }): Promise<void>;
  stop(): Promise<void>;
  /** Stops a recording and saves its call, or saves an unsaved call again; never rejects. */
  finish(): Promise<void>;
  retrySave(): Promise<void>;
  update(fields: { notes?: string; brief?: string; event?: CalendarEvent | undefined }): void;
  dismissPostCall(): void;
  suggestNow(): Promise<void>;
  bookmark(): void;
  loadSample(kind: 'suggestion' | 'thinking'): void;
}

/** The calendar of coming meetings. */
export interface Calendar extends Subscribable {
  readonly events: readonly CalendarEvent[];
  readonly connected: boolean;
  readonly connectUrl: string | undefined;
  readonly error: string | undefined;
  currentEvent(now?: Date): CalendarEvent | undefined;
  refresh(): Promise<void>;
  start(): () => void;
}

/** Notes typed for coming meetings, by event id. */
/** The notes typed before a recording: each listed meeting's draft, and the New note's text. */
export interface Drafts {
  load(): Promise<void>;
  text(event: CalendarEvent): string;
  set(event: CalendarEvent, text: string): void;
  noteText(): string;
  setNote(text: string): void;
  flush(): Promise<void>;
}

/** A chat about one meeting; the meeting pages render it. */
export type ChatThread = MeetingChat;

/** The interview copilot's road from the global shortcuts. */
export interface InterviewShortcutActions {
  /** The interview start-up; it also serves the interview and collector windows. */
  start(): Promise<void>;
  turnOn(): void;
  addScreen(): void;
  solve(): void;
  cycleLength(): void;
  redo(): void;
  /** The persona choice of the panel, the meeting boxes and the interview window; none clears it. */
  selectPersonaByName(name: string | undefined): void;
}

/** Quitting without losing a recording or an edit. */
export interface QuitCoordination {
  requestQuit(): Promise<void>;
  /** Ends the program without saving what is left. */
  quitAnyway(): Promise<void>;
}

export interface LibraryLoads {
  /** Folders and meeting-note drafts, loaded with the rest of the stored data. */
  reloadFolders(): Promise<void>;
}

/** The start-up work of features that run beside the main window from its start. */
export interface FeatureStartup {
  /** The live call's ties to the call library, and a call an earlier page left unsaved. */
  wireLiveCall(): Promise<void>;
  /** Listening rules and call detection. */
  wireCallDetection(): void;
  /** Inside the program: the side panel's snapshots. */
  servePanel(): void;
  startReminders(): void;
  startSync(): void;
  /** Quick find learns the listed calls in the background, and follows the list from then on. */
  prepareQuickFind(): void;
  /** The calls chat's kept index, read or made in the background once the calls are listed. */
  prepareSearch(): Promise<void>;
  /** The call's summary once it is saved. */
  summarize(call: CallRecord): void;
  /** The interview session kept beside a saved call. */
  saveInterviewSession(call: CallRecord): void;
}
