// The one object in the main window's page that runs a recording from start to saved call: it starts
// and stops capture, folds the transcript and capture-status events into its state, and hands the call
// to its base (liveCallSaving.ts), which keeps a recovery copy and saves it through the call library,
// retrying until the save succeeds.
import { errorText } from '../foundation/errorText';
import { speechLanguageOptions } from '../foundation/languages';
import type { CaptureStatusEvent, TranscriptEvent } from '../foundation/records';
import { cutChars } from '../foundation/strings';
import type { CalendarEvent } from '../library/record';
import { instanceKey, withDraft } from '../library/calendar';
import { emptyPack } from '../library/knowledge';
import { liveSystemPrompt } from '../text/promptPack';
import { TranscriptModel, foldTranscriptEvent } from '../text/transcriptModel';
import { AnsweredSet } from './answeredSet';
import { LiveCallSaving, savingTexts } from './liveCallSaving';
import type { LiveHelpers } from './liveHelpers';
import type { LiveCallDeps } from './liveCallState';
import { loadSampleCall, type SampleKind } from './sampleCall';

export const liveTexts = {
  connecting: 'Connecting to speech',
  signedOut: 'Sign in to norvu to start recording.',
  expired: 'Your norvu sign-in expired. Sign in again in Settings.',
  startFailed: "Couldn't start listening: ",
  ...savingTexts,
} as const;

const WARM_UP_INTERVAL_MS = 15_000;
const WARM_UP_IDLE_MS = 45_000;
const KEYTERMS = 100;
const BRIEF_FROM_EVENT = 300;
/** The navigation's brief taken from a meeting's draft is cut to this many UTF-16 units. */
const BRIEF_FROM_DRAFT = 300;

export type LiveFields = Partial<Pick<LiveHelpers, 'notes' | 'brief' | 'event' | 'app'>>;

export class LiveCallController extends LiveCallSaving {
  private liveAssistantWasOn: boolean;
  /** The meeting (its instance key) whose drafts this recording's notes took; they join once. */
  private joinedFor: string | undefined;
  /** Whether this start took the New note's text. */
  private tookNote = false;

  constructor(deps: LiveCallDeps) {
    super(deps);
    this.liveAssistantWasOn = deps.prefs.prefs.liveAssistant;
    deps.prefs.subscribe(() => {
      const on = this.deps.prefs.prefs.liveAssistant;
      if (this.liveAssistantWasOn && !on) this.disableAssistant();
      this.liveAssistantWasOn = on;
    });
  }

  /** Begins a recording; `note`: the New note's text joins it (the note's own record button). */
  async start(options: { note?: boolean } = {}): Promise<void> {
    if (this.recovering) await this.recovering;
    if (this.hasUnsavedCall || this.isListening || this.isStarting || this.finishing) return;
    this.joinedFor = undefined;
    this.tookNote = false;
    if (this.deps.busy.active) {
      // Refused while quitting or updating: what was given for this start goes back, as after a failed start.
      this.dropStart();
      this.notify();
      return;
    }
    const generation = ++this.generation;
    const current = (): boolean => generation === this.generation;
    this.status = { kind: 'preparing', step: liveTexts.connecting };
    // A meeting that has ended is not this recording's: settled now, so that only the drafts of the
    // meeting recorded join it.
    if (this.event && this.event.end.getTime() <= this.deps.now()) this.forgetEndedEvent(this.event);
    // The New note is a note of no meeting until it listens (the meeting under way may join it then).
    if (options.note === true) this.event = undefined;
    this.joinDrafts(options.note === true);
    this.notify();
    if (!this.deps.auth.token) {
      this.status = { kind: 'failed', message: liveTexts.signedOut };
      this.dropStart();
      this.notify();
      return;
    }

    const knowledge = this.deps.knowledge;
    await knowledge.reload().catch(() => undefined);
    if (!current()) return;
    const packName = knowledge.packName;
    const [pack, cards] = await Promise.all([
      packName === undefined ? emptyPack() : knowledge.loadPack(packName).catch(() => emptyPack()),
      packName === undefined ? [] : knowledge.cards(packName).catch(() => []),
    ]);
    if (!current()) return;
    this.packName = packName;
    this.pack = pack;
    this.cards = cards;
    this.resetCall();
    this.notify();

    this.unlisten = [this.deps.adapter.onTranscript(this.handle), this.deps.adapter.onCaptureStatus(this.handleStatus)];
    const prefs = this.deps.prefs.prefs;
    try {
      await this.deps.adapter.startCapture({
        serverUrl: this.deps.serverBase(),
        keyterms: pack.vocabulary.slice(0, KEYTERMS),
        ...speechLanguageOptions(prefs),
      });
    } catch (error) {
      if (!current()) return;
      this.unsubscribe();
      this.clearTriggerTimer();
      const text = errorText(error);
      if (text === 'unauthorized') {
        this.status = { kind: 'failed', message: liveTexts.expired };
        this.deps.auth.tokenRejected();
      } else {
        this.status = { kind: 'failed', message: liveTexts.startFailed + text };
      }
      this.dropStart();
      this.notify();
      return;
    }
    if (!current()) {
      // Stopped while the capture was starting: the capture that just began must not run on.
      await this.deps.adapter.stopCapture().catch(() => undefined);
      return;
    }
    this.beginListening(generation);
  }

  /** Ends the recording (or a start still preparing). */
  stop(): Promise<void> {
    if (this.isStarting) return this.finish();
    if (this.isListening && !this.finishing) return this.finish();
    return this.finishing ?? Promise.resolve();
  }

  /** Stops capture and saves the call; concurrent callers share one finish. */
  finish(): Promise<void> {
    if (this.finishing) return this.finishing;
    if (this.isStarting) {
      this.cancelStart();
      return Promise.resolve();
    }
    if (!this.isListening) return this.hasUnsavedCall ? this.retrySave() : Promise.resolve();
    const run = this.runFinish().finally(() => {
      if (this.finishing === run) this.finishing = undefined;
    });
    this.finishing = run;
    return run;
  }

  update(fields: LiveFields): void {
    Object.assign(this, fields);
    this.scheduleNotesCopy();
    this.notify();
  }

  /** Selects the persona by name; none speaks as the user alone. */
  selectPersona(name: string | undefined): void {
    this.personaName = name;
    this.deps.prefs.set('persona', name);
    this.notify();
  }

  applyBrief(name: string): void {
    if (this.hasUnsavedCall) return;
    const knowledge = this.deps.knowledge;
    const brief = knowledge.briefs.find((candidate) => candidate.name === name);
    if (!brief) return;
    this.brief = brief.intent ?? '';
    if (brief.persona !== undefined && knowledge.personas.some((persona) => persona.name === brief.persona)) {
      this.personaName = brief.persona;
    }
    // A running recording keeps answering from the pack it started with; this applies from the next start.
    if (brief.pack !== undefined && knowledge.packNames.includes(brief.pack)) knowledge.selectPack(brief.pack);
    this.templateName = brief.template;
    this.notify();
  }

  dismissPostCall(): void {
    this.lastSavedCall = undefined;
    this.notify();
  }

  loadSample(kind: SampleKind): void {
    loadSampleCall(this, kind, this.deps.now());
    this.notify();
  }

  /** Takes one transcript event while listening. */
  handle = (event: TranscriptEvent): void => {
    if (!this.isListening) return;
    const line = foldTranscriptEvent(this.transcript, event, this.deps.now());
    if (event.speaker === 'them') this.triggerFromThem(event, line);
    if (event.kind === 'final') this.scheduleCopy();
    this.notify();
  };

  handleStatus = (event: CaptureStatusEvent): void => {
    switch (event.kind) {
      case 'audible':
        if (event.speaker !== 'them' || this.heardThem) return;
        this.heardThem = true;
        break;
      case 'warning':
      case 'reconnecting':
        this.passingWarning = event.message;
        break;
      case 'connected':
        if (!this.passingWarning?.startsWith('Reconnecting')) return;
        this.passingWarning = undefined;
        break;
      case 'failed':
        if (event.reason === 'unauthorized') this.deps.auth.tokenRejected();
        if (!this.isListening && !this.isStarting) return;
        // That side's speech has ended for this recording: its message outranks passing warnings.
        this.failedSides.set(event.speaker ?? 'any', event.message ?? '');
        break;
      default:
        return;
    }
    this.showWarning();
    this.notify();
  };

  private resetCall(): void {
    this.transcript = new TranscriptModel();
    this.suggestion = { kind: 'none' };
    this.shown = [];
    this.historyIndex = undefined;
    this.answered = new AnsweredSet(this.deps.now);
    this.heardThem = false;
    this.clearWarnings();
    this.copyError = undefined;
    this.cancelEarly();
    this.liveNotes = '';
    this.liveNotesUpdatedAt = undefined;
    this.nudge = undefined;
    this.dismissedNudges = new Set();
  }

  private beginListening(generation: number): void {
    const now = this.deps.now();
    this.startedAt = now;
    this.status = { kind: 'listening', since: now };
    this.startCopy(now);
    if (!this.event) this.event = this.eventProvider?.();
    this.joinDrafts(false);
    // The drafts it took are on disk in the copy at once, and the drafts let go of them.
    if (this.taken) void this.writeCopy();
    const client = this.deps.model.makeClient();
    if (client) {
      this.gemini = this.deps.model.makeSession(client, liveSystemPrompt);
      // Preparing warms the connection up, which counts as a request for the warm-up timer.
      this.lastRequestAt = now;
      void Promise.resolve(this.gemini.prepare()).catch(() => undefined);
    }
    this.timers.push(setInterval(() => this.warmUp(generation), WARM_UP_INTERVAL_MS));
    this.startLiveNotes(generation);
    this.startNudges(generation);
    this.notify();
  }

  /**
   * However the recording got its meeting (a meeting's page, or the meeting under way when it began to
   * listen), the meeting's drafts join its notes after what was typed in them already, and so does the
   * New note's text when asked. They are taken, not copied: see `taken`.
   */
  private joinDrafts(note: boolean): void {
    const drafts = this.drafts;
    const event = this.event;
    const key = event && instanceKey(event);
    const joinEvent = key !== undefined && this.joinedFor !== key;
    if (!drafts || (!joinEvent && !note)) return;
    if (joinEvent) this.joinedFor = key;
    this.tookNote ||= note;
    const { text, taken } = drafts.take(joinEvent ? event : undefined, note);
    this.notes = withDraft(this.notes, text);
    if (Object.keys(taken.drafts).length === 0 && taken.note === undefined) return;
    const noteTaken = taken.note ?? this.taken?.note;
    this.taken = {
      drafts: { ...this.taken?.drafts, ...taken.drafts },
      ...(noteTaken === undefined ? {} : { note: noteTaken }),
    };
  }

  /** A start that never became a recording: its notes go back where they were typed, nothing is kept. */
  private dropStart(): void {
    const taken = this.taken;
    this.taken = undefined;
    if (this.drafts && (taken || this.notes.trim() !== '')) {
      this.drafts.giveBack(this.tookNote ? undefined : this.event, this.notes, taken);
    }
    this.forgetMeeting();
  }

  private forgetEndedEvent(event: CalendarEvent): void {
    this.event = undefined;
    const draft = this.drafts?.take(event, false).text ?? '';
    const brief = this.brief;
    if (
      brief === cutChars((event.notes ?? '').trim(), BRIEF_FROM_EVENT) ||
      (draft !== '' && brief === draft.slice(0, BRIEF_FROM_DRAFT))
    ) {
      this.brief = '';
    }
  }

  private warmUp(generation: number): void {
    if (generation !== this.generation) return;
    const now = this.deps.now();
    if (now - this.lastRequestAt <= WARM_UP_IDLE_MS) return;
    this.lastRequestAt = now;
    const client = this.deps.model.makeClient();
    if (client) void Promise.resolve(client.warmUp()).catch(() => undefined);
  }

  private async runFinish(): Promise<void> {
    const endedAt = this.deps.now();
    // Stopping capture may take seconds: what was heard so far goes to disk first.
    this.cancelCopy();
    void this.writeCopy(this.makeRecord(endedAt));
    this.cancelWork();
    await this.deps.adapter.stopCapture().catch(() => undefined);
    this.unsubscribe();
    this.status = { kind: 'idle' };
    this.clearWarnings();
    this.notify();
    const record = this.makeRecord(endedAt);
    if (!record) {
      this.forgetMeeting();
      this.notify();
      await this.dropCopy();
      this.taken = undefined;
      return;
    }
    await this.saveRecorded(record);
  }

  /** A stop while the capture is starting: the start is dropped at once. */
  private cancelStart(): void {
    this.generation += 1;
    this.unsubscribe();
    this.clearTriggerTimer();
    this.status = { kind: 'idle' };
    this.dropStart();
    this.notify();
  }

  /**
   * What the user gave this recording (notes, brief, template, event, app) goes with it: once it is
   * saved, or ends without ever having been a call, none of it may reach the next recording. A
   * meeting's own draft stays in its draft store.
   */
  protected override forgetMeeting(): void {
    this.notes = '';
    this.brief = '';
    this.templateName = undefined;
    this.event = undefined;
    this.app = undefined;
    this.joinedFor = undefined;
    this.tookNote = false;
  }

  /** Ends everything the recording started; late answers of that work then change nothing. */
  private cancelWork(): void {
    this.generation += 1;
    this.clearTriggerTimer();
    this.abortSuggestion();
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
    this.stopLiveNotes();
    this.cancelEarly();
    this.nudge = undefined;
    const session = this.gemini;
    this.gemini = undefined;
    if (session) void Promise.resolve(session.end()).catch(() => undefined);
  }

  private unsubscribe(): void {
    for (const unlisten of this.unlisten) unlisten();
    this.unlisten = [];
  }
}
