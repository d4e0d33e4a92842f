// Which page the main window shows, the pages before it, and what a meeting page is about.
import type { Adapter } from '../foundation/adapterTypes';
import { ObservableStore } from '../foundation/store';
import { type CalendarEvent, callDigest, type CallHead, type CallRecord, transcriptTail } from '../library/record';
import type { MeetingContext, MeetingPhase } from '../library/chat';
import type { ChatThread, Drafts, LiveCall, Subscribable } from './ports';

/** What a meeting page is about. */
export type Meeting = { kind: 'live' } | { kind: 'event'; event: CalendarEvent } | { kind: 'call'; id: string };

/** What the main window shows. */
export type Page =
  | { kind: 'home' }
  | { kind: 'chat' }
  | { kind: 'actionItems' }
  | { kind: 'settings' }
  /** `focus`: a pack to select and a file to show (from the search palette). */
  | { kind: 'knowledge'; focus?: { pack: string; file: string } }
  | { kind: 'folder'; id: string }
  | { kind: 'meeting'; meeting: Meeting };

/** What a meeting is right now. */
export type MeetingState =
  { kind: 'upcoming'; event: CalendarEvent } | { kind: 'live' } | { kind: 'saved'; id: string } | { kind: 'empty' };

export type { MeetingContext, MeetingPhase } from '../library/chat';

export const HISTORY_LIMIT = 30;
const BRIEF_LIMIT = 300;
const LIVE_TRANSCRIPT_LIMIT = 40_000;
const SAVED_TRANSCRIPT_LIMIT = 60_000;
const RELATED_DEFAULT = 8;
const RELATED_OTHERS = 4;

export function samePage(a: Page, b: Page): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function phaseOf(state: MeetingState): MeetingPhase {
  return state.kind === 'live' ? 'live' : state.kind === 'saved' ? 'after' : 'before';
}

export interface NavigatorDeps {
  live: LiveCall;
  library: Subscribable & {
    readonly calls: readonly CallHead[];
    call(id: string): CallHead | undefined;
    record(id: string): Promise<CallRecord | undefined>;
    records(heads: readonly CallHead[]): Promise<CallRecord[]>;
    setNotes(id: string, text: string): Promise<void>;
  };
  drafts: Drafts;
  /** The calendar's meetings, in start order: instances of one invitation may share an event id. */
  events: () => readonly CalendarEvent[];
  windows: Pick<Adapter, 'showMain' | 'showPanel'>;
  newChat: () => ChatThread;
  /** Earlier calls related to an event, best first. */
  relatedCalls: (event: CalendarEvent, calls: readonly CallHead[], max: number) => CallHead[];
}

export class Navigator extends ObservableStore {
  page: Page = { kind: 'home' };
  history: Page[] = [];
  readonly chats = new Map<string, ChatThread>();

  constructor(private readonly deps: NavigatorDeps) {
    super();
  }

  get drafts(): Drafts {
    return this.deps.drafts;
  }

  open(page: Page): void {
    if (samePage(page, this.page)) return;
    this.history.push(this.page);
    if (this.history.length > HISTORY_LIMIT) this.history.splice(0, this.history.length - HISTORY_LIMIT);
    this.page = page;
    this.changed();
    void this.deps.windows.showMain().catch(() => undefined);
  }

  back(): void {
    this.page = this.history.pop() ?? { kind: 'home' };
    this.changed();
  }

  replace(page: Page): void {
    this.page = page;
    this.changed();
  }

  poke(): void {
    this.changed();
  }

  get isStarting(): boolean {
    return this.deps.live.isStarting;
  }

  get recording(): boolean {
    return this.deps.live.isListening || this.deps.live.isStarting;
  }

  get liveMeeting(): Meeting {
    const event = this.deps.live.event;
    return event ? { kind: 'event', event } : { kind: 'live' };
  }

  private get holdsCall(): boolean {
    return this.recording || this.deps.live.hasUnsavedCall;
  }

  /**
   * Whether two events are one meeting: the same id, and the same start when listed meetings share the
   * id (instances of one invitation).
   */
  private sameMeeting(a: CalendarEvent, b: CalendarEvent): boolean {
    if (a.id !== b.id) return false;
    if (a.start.getTime() === b.start.getTime()) return true;
    const starts = new Set(
      this.deps
        .events()
        .filter((e) => e.id === a.id)
        .map((e) => e.start.getTime()),
    );
    return starts.size < 2;
  }

  state(meeting: Meeting): MeetingState {
    const live = this.deps.live;
    switch (meeting.kind) {
      case 'live': {
        if (this.holdsCall) return { kind: 'live' };
        const saved = live.lastSavedCall;
        if (saved && this.deps.library.call(saved.id)) return { kind: 'saved', id: saved.id };
        return { kind: 'empty' };
      }
      case 'call':
        return meeting.id === live.pendingCallID ? { kind: 'live' } : { kind: 'saved', id: meeting.id };
      case 'event': {
        if (this.holdsCall && live.event && this.sameMeeting(live.event, meeting.event)) return { kind: 'live' };
        const saved = this.deps.library.calls.find((call) => call.event && this.sameMeeting(call.event, meeting.event));
        return saved ? { kind: 'saved', id: saved.id } : { kind: 'upcoming', event: meeting.event };
      }
    }
  }

  phase(meeting: Meeting): MeetingPhase {
    return phaseOf(this.state(meeting));
  }

  title(meeting: Meeting): string {
    const state = this.state(meeting);
    const live = this.deps.live;
    switch (state.kind) {
      case 'upcoming':
        return state.event.title;
      case 'live':
        return live.event?.title ?? (live.brief.trim() !== '' ? live.callTitle : 'New note');
      case 'saved':
        return this.deps.library.call(state.id)?.title ?? 'Call';
      case 'empty':
        return 'New note';
    }
  }

  notes(meeting: Meeting): string {
    const state = this.state(meeting);
    switch (state.kind) {
      case 'upcoming':
        return this.deps.drafts.text(state.event);
      case 'live':
        return this.deps.live.notes;
      case 'saved':
        return this.deps.library.call(state.id)?.notes ?? '';
      case 'empty':
        return this.deps.drafts.noteText();
    }
  }

  setNotes(meeting: Meeting, text: string): void {
    const state = this.state(meeting);
    const live = this.deps.live;
    switch (state.kind) {
      case 'upcoming':
        this.deps.drafts.set(state.event, text);
        break;
      case 'live':
        // A start that fails gives them back to where they were typed (the controller's own work).
        live.update({ notes: text });
        break;
      case 'saved':
        void this.deps.library.setNotes(state.id, text);
        break;
      case 'empty':
        this.deps.drafts.setNote(text);
        break;
    }
    this.changed();
  }

  /**
   * Starts recording a meeting, or brings forward what stands in the way. The meeting's draft moves into
   * the notes in the controller; the New note's text stays with the note (see `recordNote`).
   */
  start(meeting: Meeting): Promise<void> {
    return this.startRecording(meeting, false);
  }

  /** Records the New note from its own page: the text typed there moves into this recording's notes. */
  recordNote(): Promise<void> {
    return this.startRecording({ kind: 'live' }, true);
  }

  private async startRecording(meeting: Meeting, fromNote: boolean): Promise<void> {
    const live = this.deps.live;
    if (live.hasUnsavedCall) {
      void this.deps.windows.showMain().catch(() => undefined);
      return;
    }
    if (this.recording) {
      void this.deps.windows.showPanel().catch(() => undefined);
      return;
    }
    if (meeting.kind === 'event') {
      const { event } = meeting;
      const fields: { event: CalendarEvent; brief?: string } = { event };
      if (live.brief === '') {
        fields.brief = (this.deps.drafts.text(event) || event.notes?.trim() || '').slice(0, BRIEF_LIMIT);
      }
      live.update(fields);
    }
    void this.deps.windows.showPanel().catch(() => undefined);
    const starting = live.start(fromNote ? { note: true } : {});
    this.changed();
    await starting;
  }

  /** A new note: a live recording of no meeting, or the one running; opens its page. */
  newNote(): void {
    const live = this.deps.live;
    if (live.hasUnsavedCall) {
      void this.deps.windows.showMain().catch(() => undefined);
      return;
    }
    if (!this.recording) {
      live.update({ event: undefined });
      live.dismissPostCall();
      void this.recordNote();
    }
    this.open({ kind: 'meeting', meeting: this.liveMeeting });
  }

  /**
   * Start-up calls this when the live-call controller has saved a call. The drafts it took left their
   * files when its recovery copy held them (the controller's work), so nothing of them is left here.
   */
  callSaved(call: Pick<CallRecord, 'id'>): void {
    const callId = call.id;
    const liveChat = this.chats.get('live');
    if (liveChat) {
      this.chats.delete('live');
      this.chats.set(callId, liveChat);
    }
    if (samePage(this.page, { kind: 'meeting', meeting: { kind: 'live' } })) {
      this.page = { kind: 'meeting', meeting: { kind: 'call', id: callId } };
    }
    this.changed();
  }

  chatKey(meeting: Meeting): string {
    const state = this.state(meeting);
    switch (state.kind) {
      case 'upcoming':
        return `event:${state.event.id}`;
      case 'live': {
        const event = this.deps.live.event;
        return event ? `event:${event.id}` : 'live';
      }
      case 'saved': {
        const eventId = this.deps.library.call(state.id)?.event?.id;
        return eventId !== undefined && this.chats.has(`event:${eventId}`) ? `event:${eventId}` : state.id;
      }
      case 'empty':
        return 'live';
    }
  }

  chat(meeting: Meeting): ChatThread {
    const key = this.chatKey(meeting);
    let thread = this.chats.get(key);
    if (!thread) {
      thread = this.deps.newChat();
      this.chats.set(key, thread);
    }
    return thread;
  }

  /** What is known of the meeting now; the calls it draws on are read whole. */
  async context(meeting: Meeting): Promise<MeetingContext> {
    const state = this.state(meeting);
    const phase = phaseOf(state);
    const { live, library, relatedCalls } = this.deps;
    switch (state.kind) {
      case 'upcoming':
        return {
          title: state.event.title,
          phase,
          event: state.event,
          notes: this.deps.drafts.text(state.event),
          related: await library.records(relatedCalls(state.event, library.calls, RELATED_DEFAULT)),
        };
      case 'live': {
        let notes = live.notes;
        if (live.brief.trim() !== '') notes = `What this call is for: ${live.brief}\n\n${notes}`;
        if (live.liveNotes.trim() !== '') notes = `${notes}\n\nRunning notes so far:\n${live.liveNotes}`;
        const context: MeetingContext = {
          title: this.title(meeting),
          phase,
          notes,
          transcript: live.transcript.recentText(LIVE_TRANSCRIPT_LIMIT),
          related: live.event ? await library.records(relatedCalls(live.event, library.calls, RELATED_OTHERS)) : [],
        };
        if (live.event) context.event = live.event;
        return context;
      }
      case 'saved': {
        const call = await library.record(state.id);
        if (!call) return { title: 'Call', phase };
        const others = library.calls.filter((other) => other.id !== call.id);
        const context: MeetingContext = {
          title: call.title,
          phase,
          notes: call.notes,
          // The end of a long call holds its decisions: the chat keeps the last lines, not the first.
          transcript: transcriptTail(call, SAVED_TRANSCRIPT_LIMIT),
          summary: callDigest(call),
          related: call.event ? await library.records(relatedCalls(call.event, others, RELATED_OTHERS)) : [],
        };
        if (call.event) context.event = call.event;
        return context;
      }
      case 'empty':
        return { title: 'New note', phase };
    }
  }
}
