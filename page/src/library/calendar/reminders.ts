// Meeting reminders: a system notification when a calendar meeting is about to start and nothing is
// being recorded; clicking it opens that meeting's page. Each meeting is announced once per account:
// what was announced is kept in local storage, so a reload of the page or a restart of the program
// announces nothing again, and a notification's tag names its meeting, so a click on an old one opens
// the meeting it announced (or nothing), never another.
import type { Unsubscribe } from '../../foundation/adapterTypes';
import { localPrefs } from '../../foundation/localPrefs';
import type { CalendarEvent } from '../record';

export const REMINDER_BODY = 'Your meeting is starting. Open norvu to take notes.';
export const REMINDED_KEY = 'norvu.reminded';
/** An event is due from this long before its start… */
export const REMINDER_LEAD_MS = 60_000;
/** …until this long after it; it is forgotten as announced from then on. */
export const REMINDER_LATE_MS = 5 * 60_000;
export const REMINDER_CHECK_MS = 15_000;

const TAG_PREFIX = 'norvu-meeting:';

export type NotificationDecision = 'granted' | 'denied' | 'default';

/** The notification facilities the reminders use: the web view's, and the shell's permission and clicks. */
export interface ReminderNotifications {
  /** The web view's stored decision. */
  permission(): NotificationDecision;
  /** Whether the shell's notification facility holds the permission. */
  shellGranted(): Promise<boolean>;
  requestPermission(): Promise<NotificationDecision>;
  /** Resolves once the notification is on screen; rejects when it could not be shown. */
  show(tag: string, title: string, body: string): Promise<void>;
  /** The tag of each notification the user clicks. */
  onClick(handler: (tag: string) => void): Unsubscribe;
}

interface TextStorage {
  get(key: string): string | undefined;
  set(key: string, text: string): void;
}

export interface ReminderDeps {
  /** Reminders run only inside the program ("desktop"), never in the browser preview. */
  kind: 'desktop' | 'browser';
  calendar: { readonly events: readonly CalendarEvent[]; subscribe(listener: () => void): Unsubscribe };
  prefs: { readonly prefs: { readonly meetingReminder: boolean } };
  /** The live-call controller is listening or starting a recording. */
  isRecording(): boolean;
  /** The sign-in token in force. */
  token(): string | undefined;
  notifications: ReminderNotifications;
  /** Opens the meeting page of the event (the navigation also shows the main window). */
  openMeeting(event: CalendarEvent): void;
  storage?: TextStorage;
  now?: () => number;
}

/** Calendar events that start within a minute or started less than 5 minutes ago, not yet announced. */
export function dueReminders(
  events: readonly CalendarEvent[],
  now: number,
  notified: ReadonlySet<string>,
): CalendarEvent[] {
  return events.filter((event) => {
    const until = event.start.getTime() - now;
    return until <= REMINDER_LEAD_MS && until > -REMINDER_LATE_MS && !notified.has(event.id);
  });
}

export const reminderTag = (eventId: string): string => TAG_PREFIX + eventId;

function eventIdOfTag(tag: string): string | undefined {
  return tag.startsWith(TAG_PREFIX) ? tag.slice(TAG_PREFIX.length) : undefined;
}

/** A name for the account that local storage may keep: the start of the token's SHA-256, never the token. */
async function accountKey(token: string | undefined): Promise<string> {
  if (!token) return 'signed-out';
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(token));
  return Array.from(new Uint8Array(digest).slice(0, 8), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Account → event id → the event's start (ms), read leniently: anything else is ignored. */
type Announced = Map<string, Map<string, number>>;

function readAnnounced(text: string | undefined): Announced {
  const announced: Announced = new Map();
  let value: unknown;
  try {
    value = JSON.parse(text ?? '{}');
  } catch {
    return announced;
  }
  if (typeof value !== 'object' || value === null) return announced;
  for (const [account, events] of Object.entries(value)) {
    if (typeof events !== 'object' || events === null) continue;
    const starts = new Map<string, number>();
    for (const [id, start] of Object.entries(events)) if (typeof start === 'number') starts.set(id, start);
    announced.set(account, starts);
  }
  return announced;
}

function writeAnnounced(announced: Announced): string {
  const out: Record<string, Record<string, number>> = {};
  for (const [account, starts] of announced) {
    if (starts.size > 0) out[account] = Object.fromEntries(starts);
  }
  return JSON.stringify(out);
}

class MeetingReminders {
  private running = false;
  /** What this page announced, kept also when local storage refuses to keep it. */
  private readonly announcedHere: Announced = new Map();
  private readonly storage: TextStorage;
  private readonly now: () => number;

  constructor(private readonly deps: ReminderDeps) {
    this.storage = deps.storage ?? localPrefs;
    this.now = deps.now ?? Date.now;
  }

  start(): Unsubscribe {
    const check = (): void => void this.check().catch(() => undefined);
    const unsubscribe = this.deps.calendar.subscribe(check);
    const unlisten = this.deps.notifications.onClick((tag) => this.clicked(tag));
    const timer = setInterval(check, REMINDER_CHECK_MS);
    check();
    return () => {
      clearInterval(timer);
      unsubscribe();
      unlisten();
    };
  }

  async check(): Promise<void> {
    if (this.running || !this.deps.prefs.prefs.meetingReminder || this.deps.isRecording()) return;
    this.running = true;
    try {
      const account = await accountKey(this.deps.token());
      if (dueReminders(this.deps.calendar.events, this.now(), this.announced(account)).length === 0) return;
      if (!(await this.permitted()) || !this.deps.prefs.prefs.meetingReminder) return;
      for (const event of dueReminders(this.deps.calendar.events, this.now(), this.announced(account))) {
        try {
          await this.deps.notifications.show(reminderTag(event.id), event.title, REMINDER_BODY);
        } catch {
          continue; // Not shown: the next check tries again.
        }
        this.markAnnounced(account, event);
      }
    } finally {
      this.running = false;
    }
  }

  private async permitted(): Promise<boolean> {
    const { notifications } = this.deps;
    const decision = notifications.permission();
    if (decision !== 'default') return decision === 'granted';
    if (await notifications.shellGranted().catch(() => false)) return true;
    return (await notifications.requestPermission()) === 'granted';
  }

  /** The events announced for the account whose start is less than 5 minutes ago (stored or here). */
  private announced(account: string): Set<string> {
    const stored = readAnnounced(this.storage.get(REMINDED_KEY)).get(account) ?? new Map<string, number>();
    const here = this.announcedHere.get(account) ?? new Map<string, number>();
    const fresh = this.now() - REMINDER_LATE_MS;
    return new Set([...stored, ...here].filter(([, start]) => start > fresh).map(([id]) => id));
  }

  private markAnnounced(account: string, event: CalendarEvent): void {
    const start = event.start.getTime();
    let here = this.announcedHere.get(account);
    if (!here) this.announcedHere.set(account, (here = new Map()));
    here.set(event.id, start);
    const stored = readAnnounced(this.storage.get(REMINDED_KEY));
    const fresh = this.now() - REMINDER_LATE_MS;
    for (const starts of stored.values()) for (const [id, at] of starts) if (at <= fresh) starts.delete(id);
    stored.set(account, (stored.get(account) ?? new Map()).set(event.id, start));
    this.storage.set(REMINDED_KEY, writeAnnounced(stored));
  }

  private clicked(tag: string): void {
    const id = eventIdOfTag(tag);
    const event = id === undefined ? undefined : this.deps.calendar.events.find((e) => e.id === id);
    if (event) this.deps.openMeeting(event);
  }
}

/** Starts the reminders of the main window's page; answers the function that stops them. */
export function startReminders(deps: ReminderDeps): Unsubscribe {
  if (deps.kind !== 'desktop') return () => undefined;
  return new MeetingReminders(deps).start();
}
