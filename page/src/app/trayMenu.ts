// The tray menu as the page describes it, and the refresh that keeps it current.
import { elapsedClock, isToday, isTomorrow, timeRangeText, untilText } from '../foundation/dates';
import type { TrayEvent, TrayMenu, TraySection } from '../foundation/records';
import type { CalendarEvent } from '../library/record';

export interface TrayInputs {
  /** The calendar's events, sorted by start. */
  events: readonly CalendarEvent[];
  listening: boolean;
  /** The recording's start, epoch milliseconds. */
  since: number | undefined;
  /** The navigation's title of the live meeting. */
  liveTitle: string;
  /** The live-call controller's calendar event. */
  liveEventId: string | undefined;
  calendarConnected: boolean;
  version: string;
}

function trayEvent(event: CalendarEvent): TrayEvent {
  return { id: event.id, title: event.title, detail: timeRangeText(event.start, event.end) };
}

export function buildTrayMenu(now: Date, inputs: TrayInputs): TrayMenu {
  const coming = inputs.events.filter((event) => event.end.getTime() > now.getTime());
  const sections: TraySection[] = [];
  let tooltip = 'norvu';
  let first: CalendarEvent | undefined;
  if (inputs.listening) {
    const elapsed = elapsedClock(inputs.since !== undefined ? (now.getTime() - inputs.since) / 1000 : 0);
    sections.push({
      header: `Recording · ${elapsed}`,
      events: [{ id: 'live', title: inputs.liveTitle, detail: 'Open the note' }],
    });
    tooltip = `norvu · recording ${elapsed}`;
  } else if (coming[0]) {
    first = coming[0];
    const started = first.start.getTime() <= now.getTime();
    const until = untilText(first.start, now);
    sections.push({ header: started ? 'Happening now' : `Starts in ${until}`, events: [trayEvent(first)] });
    tooltip = started ? `norvu · ${first.title} now` : `norvu · ${first.title} in ${until}`;
  }
  const today = coming.filter(
    (event) =>
      event !== first &&
      event.id !== inputs.liveEventId &&
      (isToday(event.start, now) || event.start.getTime() <= now.getTime()),
  );
  if (today.length > 0) sections.push({ header: 'Today', events: today.map(trayEvent) });
  const tomorrow = coming.filter((event) => event !== first && isTomorrow(event.start, now));
  if (tomorrow.length > 0) sections.push({ header: 'Tomorrow', events: tomorrow.map(trayEvent) });
  return {
    tooltip,
    recording: inputs.listening,
    sections,
    calendarConnected: inputs.calendarConnected,
    version: inputs.version,
  };
}

export const TRAY_QUIET_MS = 200;
export const TRAY_MAX_WAIT_MS = 1000;

/**
 * Coalesces tray refreshes: one send 200 ms after the last request, but never later than 1 s after the
 * first request not yet sent, so a stream of changes during a call still updates the tray.
 */
export function trayRefresher(send: () => void, now: () => number = Date.now): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let firstUnsent: number | undefined;
  const fire = () => {
    timer = undefined;
    firstUnsent = undefined;
    send();
  };
  return () => {
    const at = now();
    firstUnsent ??= at;
    if (timer !== undefined) clearTimeout(timer);
    const wait = Math.min(TRAY_QUIET_MS, firstUnsent + TRAY_MAX_WAIT_MS - at);
    timer = setTimeout(fire, Math.max(0, wait));
  };
}
