// Calls the native detector reports: by the listening rules a detected call starts a recording by
// itself, shows the panel to offer one, or is left alone. A recording it started also stops by
// itself when that call ends; one the user started never does.
import type { Adapter, Unsubscribe } from '../foundation/adapterTypes';
import type { CallStarted } from '../foundation/records';
import type { BusyState } from '../foundation/store';
import type { CalendarEvent } from '../library/record';
import { providerOfLink } from '../library/calendar';
import type { LiveCallController } from './liveCallController';
import type { ListeningRules } from './listeningRules';

/** While an automatic start runs, the controller is asked this often whether it is still starting. */
export const START_WAIT_MS = 200;

/** The application a call is saved with: the app's name, or the meeting service in a browser. */
export function callAppLabel(kind: CallStarted['kind'], name: string, meetingLink: string | undefined): string {
  if (kind === 'app') return name;
  const provider = meetingLink === undefined ? undefined : providerOfLink(meetingLink);
  return provider ? `${provider} in ${name}` : `${name} call`;
}

export interface CallDetectionDeps {
  live: Pick<
    LiveCallController,
    'hasUnsavedCall' | 'isListening' | 'isStarting' | 'status' | 'app' | 'update' | 'stop' | 'subscribe'
  >;
  rules: Pick<ListeningRules, 'ruleFor'>;
  busy: Pick<BusyState, 'active'>;
  /** The calendar's meeting under way. */
  currentEvent: () => CalendarEvent | undefined;
  /** Starts recording the way the main window does: for the event, else as a live note. */
  start: (event: CalendarEvent | undefined) => Promise<void>;
  windows: Pick<Adapter, 'showMain' | 'showPanel'>;
  sleep?: (ms: number) => Promise<void>;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class CallDetection {
  /** The recording on record was started by a detected call that has not ended. */
  autoStarted = false;
  private starting = false;
  private endedWhileStarting = false;
  /** The label this detection gave the controller, while that call lasts unrecorded. */
  private label: string | undefined;

  constructor(private readonly deps: CallDetectionDeps) {
    // A recording that ended (the user stopped it) is never stopped again by a later call-ended, and a
    // later recording of the user's is never stopped by one.
    deps.live.subscribe(() => {
      if (!this.starting && deps.live.status.kind === 'idle') this.autoStarted = false;
    });
  }

  async handleCallStarted(call: CallStarted): Promise<void> {
    const { live, busy, windows } = this.deps;
    if (busy.active) return;
    if (live.hasUnsavedCall) {
      // The main window holds the unsaved call's banner.
      void windows.showMain().catch(() => undefined);
      return;
    }
    if (live.isListening || live.isStarting) return;
    const event = this.deps.currentEvent();
    this.label = callAppLabel(call.kind, call.name, event?.meetingURL);
    live.update({ app: this.label });
    const rule = this.deps.rules.ruleFor(call.name);
    if (rule === 'ignore') return;
    if (rule === 'ask') {
      live.update({ event });
      void windows.showPanel().catch(() => undefined);
      return;
    }
    await this.startAutomatically(event);
  }

  handleCallEnded(): void {
    const { live } = this.deps;
    const started = this.autoStarted;
    this.autoStarted = false;
    if (this.starting) {
      this.endedWhileStarting = true;
      return;
    }
    if (started && live.isListening) {
      void live.stop();
      return;
    }
    if (!live.isListening && !live.isStarting) this.dropLabel();
    this.label = undefined;
  }

  /** A call that ended unrecorded leaves no label behind for a recording made later. */
  private dropLabel(): void {
    const { live } = this.deps;
    if (this.label !== undefined && live.app === this.label) live.update({ app: undefined });
    this.label = undefined;
  }

  private async startAutomatically(event: CalendarEvent | undefined): Promise<void> {
    const { live } = this.deps;
    const sleep = this.deps.sleep ?? pause;
    this.autoStarted = true;
    this.starting = true;
    this.endedWhileStarting = false;
    try {
      await this.deps.start(event);
      while (live.isStarting) await sleep(START_WAIT_MS);
    } finally {
      this.starting = false;
    }
    if (this.endedWhileStarting) {
      this.autoStarted = false;
      if (live.isListening) await live.stop();
      else this.dropLabel();
      return;
    }
    this.autoStarted = live.isListening;
  }
}

/** Follows the detector's events for the page's lifetime. */
export function wireCallDetection(
  adapter: Pick<Adapter, 'onCallStarted' | 'onCallEnded'>,
  detection: CallDetection,
): Unsubscribe {
  const offStarted = adapter.onCallStarted((call) => void detection.handleCallStarted(call));
  const offEnded = adapter.onCallEnded(() => detection.handleCallEnded());
  return () => {
    offStarted();
    offEnded();
  };
}
