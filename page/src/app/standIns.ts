// Stand-ins for stores whose features have not landed yet: each behaves as that store does when
// empty (no recording, no calendar, no drafts), so the main window works without them.
import type { CalendarEvent, CallRecord } from '../library/record';
import { ObservableStore } from '../foundation/store';
import type { Calendar, InterviewShortcutActions, LiveCall, LiveStatus } from './ports';

/** No recording: the main window as it is before the live-call controller is wired in. */
export class IdleLiveCall extends ObservableStore implements LiveCall {
  status: LiveStatus = { kind: 'idle' };
  pendingCallID: string | undefined;
  isSavingCall = false;
  copyError: string | undefined = undefined;
  callTitle = 'New note';
  event: CalendarEvent | undefined;
  brief = '';
  notes = '';
  liveNotes = '';
  startedAt: number | undefined;
  lastSavedCall: CallRecord | undefined;
  readonly transcript: LiveCall['transcript'] = { recentText: () => '', lines: [] };
  themName: string | undefined;
  heardThem = false;
  warning: string | undefined;

  get isListening(): boolean {
    return this.status.kind === 'listening';
  }
  get isStarting(): boolean {
    return this.status.kind === 'preparing';
  }
  get hasUnsavedCall(): boolean {
    return this.pendingCallID !== undefined;
  }
  onCallSaved: ((call: CallRecord) => void) | undefined;
  eventProvider: (() => CalendarEvent | undefined) | undefined;
  async start(_options?: { note?: boolean }): Promise<void> {}
  async stop(): Promise<void> {}
  async finish(): Promise<void> {}
  async retrySave(): Promise<void> {}
  update(fields: { notes?: string; brief?: string; event?: CalendarEvent | undefined }): void {
    if (fields.notes !== undefined) this.notes = fields.notes;
    if (fields.brief !== undefined) this.brief = fields.brief;
    if ('event' in fields) this.event = fields.event;
    this.changed();
  }
  dismissPostCall(): void {
    this.lastSavedCall = undefined;
    this.changed();
  }
  async suggestNow(): Promise<void> {}
  bookmark(): void {}
  loadSample(): void {}
}

export class NoCalendar extends ObservableStore implements Calendar {
  readonly events: CalendarEvent[] = [];
  readonly connected = false;
  readonly connectUrl = undefined;
  readonly error = undefined;
  currentEvent(): CalendarEvent | undefined {
    return undefined;
  }
  async refresh(): Promise<void> {}
  start(): () => void {
    return () => undefined;
  }
}

export const noInterview: InterviewShortcutActions = {
  start: async () => undefined,
  turnOn: () => undefined,
  addScreen: () => undefined,
  solve: () => undefined,
  cycleLength: () => undefined,
  redo: () => undefined,
  selectPersonaByName: () => undefined,
};
