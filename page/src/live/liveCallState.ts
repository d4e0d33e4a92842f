// The live-call controller's state: everything the side panel, the navigation and the tray read
// about the call on record, and the services the controller works with.
import type { Adapter, Unsubscribe } from '../foundation/adapterTypes';
import type { AuthStore } from '../foundation/auth';
import type { PrefsStore } from '../foundation/prefs';
import { profileBlock } from '../foundation/profile';
import type { Speaker } from '../foundation/records';
import { ObservableStore, type BusyState } from '../foundation/store';
import { type AnswerCard, emptyPack, type KnowledgePack, type KnowledgeStore } from '../library/knowledge';
import type { CallLibrary } from '../library/calls';
import type { CalendarEvent, CallRecord, CallSuggestion } from '../library/record';
import type { DraftMoves } from '../library/calendar';
import type { Persona } from '../library/lists';
import { TranscriptModel } from '../text/transcriptModel';
import { AnsweredSet } from './answeredSet';
import type { EarlyAnswer } from './earlyAnswer';
import type { LiveAiSession, LiveCallContext, LiveModel } from './liveModel';
import type { Nudge } from './nudges';
import type { SuggestionState } from './triggers';
import type { UnsavedFiles } from './unsavedCalls';

export type LiveStatus =
  | { kind: 'idle' }
  | { kind: 'preparing'; step: string }
  /** since: epoch milliseconds. */
  | { kind: 'listening'; since: number }
  | { kind: 'failed'; message: string };

export type LiveAdapter = Pick<
  Adapter,
  | 'kind'
  | 'startCapture'
  | 'stopCapture'
  | 'onTranscript'
  | 'onCaptureStatus'
  | 'showPanel'
  | 'heardFinals'
  | 'forgetHeardFinals'
  | 'restarted'
> &
  UnsavedFiles;

export interface LiveCallDeps {
  adapter: LiveAdapter;
  library: Pick<CallLibrary, 'write' | 'publish' | 'reload' | 'calls' | 'record' | 'update'>;
  knowledge: Pick<
    KnowledgeStore,
    'reload' | 'packName' | 'packNames' | 'loadPack' | 'cards' | 'personas' | 'briefs' | 'selectPack'
  >;
  prefs: Pick<PrefsStore, 'prefs' | 'set' | 'subscribe'>;
  auth: Pick<AuthStore, 'token' | 'tokenRejected'>;
  busy: Pick<BusyState, 'active'>;
  model: LiveModel;
  /** The vendor server's base URL in force. */
  serverBase: () => string;
  now: () => number;
}

export class LiveCallState extends ObservableStore {
  status: LiveStatus = { kind: 'idle' };
  transcript = new TranscriptModel();
  suggestion: SuggestionState = { kind: 'none' };
  heardThem = false;
  lastSavedCall: CallRecord | undefined;
  /** The capture warning on show: a side whose speech failed comes first. */
  warning: string | undefined;
  /** Why the call's recovery copy cannot be written, while it cannot; it is tried again meanwhile. */
  copyError: string | undefined;
  brief = '';
  personaName: string | undefined;
  templateName: string | undefined;
  event: CalendarEvent | undefined;
  /** The detected call's application, stored into the record. */
  app: string | undefined;
  notes = '';
  liveNotes = '';
  liveNotesUpdatedAt: number | undefined;
  shown: CallSuggestion[] = [];
  historyIndex: number | undefined;
  packName: string | undefined;
  pack: KnowledgePack = emptyPack();
  cards: AnswerCard[] = [];
  nudge: Nudge | undefined;
  dismissedNudges = new Set<string>();
  onCallSaved: ((call: CallRecord) => void) | undefined;
  eventProvider: (() => CalendarEvent | undefined) | undefined;
  /** The notes typed before a recording (a meeting's drafts, the New note), which a recording takes. */
  drafts: DraftMoves | undefined;
  /** Epoch milliseconds. */
  startedAt: number | undefined;
  /** The recording's model session. */
  gemini: LiveAiSession | undefined;
  triggerTimer: ReturnType<typeof setTimeout> | undefined;
  suggestionController: AbortController | undefined;
  early: EarlyAnswer | undefined;
  lastEarlyStart = 0;
  answered: AnsweredSet;
  lastRequestAt = 0;
  timers: ReturnType<typeof setInterval>[] = [];
  finishing: Promise<void> | undefined;
  pendingCall: CallRecord | undefined;
  savingCall: Promise<void> | undefined;
  generation = 0;
  unlisten: Unsubscribe[] = [];

  /** Messages of sides whose speech failed during this recording, kept until it ends. */
  protected readonly failedSides = new Map<Speaker | 'any', string>();
  /** The latest device or connection warning, which a newer one replaces. */
  protected passingWarning: string | undefined;

  constructor(protected readonly deps: LiveCallDeps) {
    super();
    this.answered = new AnsweredSet(deps.now);
    this.personaName = deps.prefs.prefs.persona;
  }

  get isListening(): boolean {
    return this.status.kind === 'listening';
  }

  get isStarting(): boolean {
    return this.status.kind === 'preparing';
  }

  get hasUnsavedCall(): boolean {
    return this.pendingCall !== undefined;
  }

  get pendingCallID(): string | undefined {
    return this.pendingCall?.id;
  }

  get isSavingCall(): boolean {
    return this.savingCall !== undefined;
  }

  get persona(): Persona | undefined {
    return this.deps.knowledge.personas.find((persona) => persona.name === this.personaName);
  }

  /** The first name of the one other attendee, when the event has exactly one with a name. */
  get themName(): string | undefined {
    const others = this.event?.attendees.filter((attendee) => !attendee.isMe) ?? [];
    const only = others.length === 1 ? others[0]?.name?.trim() : undefined;
    return only ? only.split(/\s+/)[0] : undefined;
  }

  get context(): LiveCallContext {
    return {
      persona: this.persona,
      brief: this.brief,
      event: this.event,
      profile: profileBlock(this.deps.prefs.prefs) ?? '',
    };
  }

  /** Every change of the controller ends here; views and the panel mirror observe it. */
  notify(): void {
    this.changed();
  }

  protected get liveAssistantOn(): boolean {
    return this.deps.prefs.prefs.liveAssistant;
  }

  protected showWarning(): void {
    const failed = this.failedSides.values().next();
    this.warning = failed.done ? this.passingWarning : failed.value;
  }

  protected clearWarnings(): void {
    this.failedSides.clear();
    this.passingWarning = undefined;
    this.warning = undefined;
  }

  protected clearTriggerTimer(): void {
    if (this.triggerTimer !== undefined) clearTimeout(this.triggerTimer);
    this.triggerTimer = undefined;
  }
}
