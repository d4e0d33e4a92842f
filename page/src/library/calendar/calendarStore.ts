// The user's coming meetings, read from the vendor's server (which holds the calendar connection of
// the account): the next 14 days, refreshed every 5 minutes and whenever the account changes. Only
// the newest refresh for the account in force may change the store.
import { errorText } from '../../foundation/errorText';
import { type ServerApi, ServerError } from '../../foundation/serverApi';
import { ObservableStore } from '../../foundation/store';
import type { CalendarEvent, JsonValue } from '../record';
import { readCalendarEvent } from '../calls';

export const CALENDAR_DAYS = 14;
export const CALENDAR_REFRESH_MS = 5 * 60_000;
/** An event counts as under way from this long before its start until its end. */
export const CURRENT_LEAD_MS = 5 * 60_000;

/** What the calendar needs of the sign-in store. */
export interface CalendarAccount {
  readonly token: string | undefined;
  subscribe(listener: () => void): () => void;
  /** What every caller does when the server answers 401. */
  tokenRejected?(): void;
}

export interface CalendarDeps {
  auth: CalendarAccount;
  server: Pick<ServerApi, 'calendar'>;
  now?: () => number;
}

const readEvent = (value: unknown): CalendarEvent | undefined => readCalendarEvent(value as JsonValue);

export class CalendarStore extends ObservableStore {
  events: CalendarEvent[] = [];
  connected = false;
  connectUrl: string | undefined;
  loading = false;
  error: string | undefined;
  stopWatching: (() => void) | undefined;
  accountToken: string | undefined;
  revision = 0;
  private readonly auth: CalendarAccount;
  private readonly server: Pick<ServerApi, 'calendar'>;
  private readonly now: () => number;

  constructor(deps: CalendarDeps) {
    super();
    this.auth = deps.auth;
    this.server = deps.server;
    this.now = deps.now ?? Date.now;
  }

  /** Among the events not over yet, the one that starts first. */
  get nextEvent(): CalendarEvent | undefined {
    const now = this.now();
    let next: CalendarEvent | undefined;
    for (const event of this.events) {
      if (event.end.getTime() > now && (!next || event.start < next.start)) next = event;
    }
    return next;
  }

  /** The first event (in start order) under way: from 5 minutes before its start until its end. */
  currentEvent(now: Date = new Date(this.now())): CalendarEvent | undefined {
    const at = now.getTime();
    return this.events.find((event) => event.start.getTime() - CURRENT_LEAD_MS <= at && at < event.end.getTime());
  }

  /** Refreshes now, every 5 minutes and on account changes; calling it again replaces the schedule. */
  start(): () => void {
    this.stopWatching?.();
    const unsubscribe = this.auth.subscribe(() => {
      const token = this.auth.token;
      // Signed in without a calendar: the next account refresh may bring one connected in the browser.
      const idle = token !== undefined && !this.connected && !this.loading && this.error === undefined;
      if (token !== this.accountToken || idle) void this.refresh();
    });
    void this.refresh();
    const timer = setInterval(() => void this.refresh(), CALENDAR_REFRESH_MS);
    const stop = (): void => {
      clearInterval(timer);
      unsubscribe();
      if (this.stopWatching === stop) this.stopWatching = undefined;
    };
    this.stopWatching = stop;
    return stop;
  }

  async refresh(): Promise<void> {
    const token = this.auth.token;
    const revision = ++this.revision;
    if (token !== this.accountToken || !token) {
      // Another account's meetings are never shown, not even until its first answer.
      this.events = [];
      this.connected = false;
      this.connectUrl = undefined;
      this.error = undefined;
      this.accountToken = token;
      if (!token) {
        this.loading = false;
        this.changed();
        return;
      }
    }
    this.loading = true;
    this.changed();
    const current = (): boolean => revision === this.revision && this.auth.token === token;
    try {
      const reply = await this.server.calendar(token, readEvent, CALENDAR_DAYS);
      if (!current()) return;
      this.connected = reply.connected;
      if (reply.connected) {
        this.events = [...reply.events].sort((a, b) => a.start.getTime() - b.start.getTime());
        this.connectUrl = undefined;
      } else {
        this.events = [];
        this.connectUrl = reply.connectUrl;
      }
      this.error = undefined;
    } catch (failure) {
      if (!current()) return;
      this.error = errorText(failure);
      if (failure instanceof ServerError && failure.status === 401) this.auth.tokenRejected?.();
    } finally {
      if (current()) {
        this.loading = false;
        this.changed();
      }
    }
  }
}
