import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../../foundation/store';
import type { CalendarEvent } from '../record';
import {
  type NotificationDecision,
  REMINDED_KEY,
  REMINDER_BODY,
  REMINDER_CHECK_MS,
  type ReminderDeps,
  dueReminders,
  reminderTag,
  startReminders,
} from './reminders';
import { testEvent } from '../record/testing/calls';

const START = Date.UTC(2025, 2, 4, 15, 0);
const secondsFromNow = (s: number): Date => new Date(Date.now() + s * 1000);

class Calendar extends ObservableStore {
  events: CalendarEvent[] = [];
  set(events: CalendarEvent[]): void {
    this.events = events;
    this.changed();
  }
}

/** The notification facilities as a test sees them: what was shown, asked and clicked. */
class Notifications {
  decision: NotificationDecision = 'granted';
  shellAnswer = false;
  answer: NotificationDecision = 'granted';
  failNext = 0;
  readonly shown: { tag: string; title: string; body: string }[] = [];
  readonly asked: string[] = [];
  private clickHandler: ((tag: string) => void) | undefined;

  permission = () => this.decision;
  shellGranted = async () => {
    this.asked.push('shell');
    return this.shellAnswer;
  };
  requestPermission = async () => {
    this.asked.push('request');
    return this.answer;
  };
  show = async (tag: string, title: string, body: string) => {
    if (this.failNext > 0) {
      this.failNext -= 1;
      throw new Error('The notification was not shown.');
    }
    this.shown.push({ tag, title, body });
  };
  onClick = (handler: (tag: string) => void) => {
    this.clickHandler = handler;
    return () => {
      this.clickHandler = undefined;
    };
  };
  click(tag: string): void {
    this.clickHandler?.(tag);
  }
}

function memoryStorage() {
  const items = new Map<string, string>();
  return { items, get: (key: string) => items.get(key), set: (key: string, text: string) => void items.set(key, text) };
}

function setup(overrides: Partial<ReminderDeps> = {}) {
  const calendar = new Calendar();
  const notifications = new Notifications();
  const prefs = { prefs: { meetingReminder: true } };
  const opened: string[] = [];
  const state = { recording: false, token: 'nrv_alice' as string | undefined };
  const storage = memoryStorage();
  const deps: ReminderDeps = {
    kind: 'desktop',
    calendar,
    prefs,
    isRecording: () => state.recording,
    token: () => state.token,
    notifications,
    openMeeting: (event) => opened.push(event.id),
    storage,
    ...overrides,
  };
  return { calendar, notifications, prefs, opened, state, storage, deps };
}

// The check hashes the account with the web crypto, which answers outside the fake timers and, on a
// busy machine, late: settling waits for every digest asked for, not for a guess at the time they take.
const realTimeout = globalThis.setTimeout;
const realDigest = crypto.subtle.digest.bind(crypto.subtle);
const pendingDigests = new Set<Promise<ArrayBuffer>>();
async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 3; i++) {
    await Promise.all(pendingDigests);
    await new Promise((resolve) => realTimeout(resolve, 0));
    await vi.advanceTimersByTimeAsync(0);
  }
}

beforeEach(() => {
  vi.useFakeTimers({ now: START, toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
  vi.spyOn(crypto.subtle, 'digest').mockImplementation((...args: Parameters<SubtleCrypto['digest']>) => {
    const digest = realDigest(...args);
    pendingDigests.add(digest);
    void digest.finally(() => pendingDigests.delete(digest));
    return digest;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('dueReminders', () => {
  it.each([
    ['starting in 59 s', 59, true],
    ['starting in 61 s', 61, false],
    ['started 4 minutes ago', -240, true],
    ['started 6 minutes ago', -360, false],
  ])('an event %s is due: %s', (_what, seconds, due) => {
    const event = testEvent('e', { start: new Date(START + seconds * 1000) });
    expect(dueReminders([event], START, new Set())).toEqual(due ? [event] : []);
    expect(dueReminders([event], START, new Set(['e']))).toEqual([]);
  });
});

describe('startReminders', () => {
  it('announces an event at the first check after it comes within a minute, once, with its title', async () => {
    const { calendar, notifications, deps } = setup();
    const stop = startReminders(deps);
    calendar.set([testEvent('soon', { title: 'Globex pricing', start: secondsFromNow(61) })]);
    await settle();
    expect(notifications.shown).toEqual([]);
    await settle(REMINDER_CHECK_MS);
    expect(notifications.shown).toEqual([{ tag: reminderTag('soon'), title: 'Globex pricing', body: REMINDER_BODY }]);
    await settle(REMINDER_CHECK_MS * 8);
    expect(notifications.shown).toHaveLength(1);
    stop();
  });

  it('gives two meetings at one minute two notifications, each click opening its own meeting', async () => {
    const { calendar, notifications, opened, deps } = setup();
    calendar.events = [testEvent('a', { start: secondsFromNow(30) }), testEvent('b', { start: secondsFromNow(30) })];
    const stop = startReminders(deps);
    await settle();
    expect(notifications.shown.map((n) => n.tag)).toEqual([reminderTag('a'), reminderTag('b')]);
    notifications.click(reminderTag('b'));
    notifications.click(reminderTag('a'));
    expect(opened).toEqual(['b', 'a']);
    calendar.set([testEvent('b', { start: secondsFromNow(30) })]);
    notifications.click(reminderTag('a'));
    notifications.click('some-other-notification');
    expect(opened).toEqual(['b', 'a']);
    stop();
  });

  it('announces nothing again after a reload, and again for another account', async () => {
    const { calendar, notifications, storage, state, deps } = setup();
    calendar.events = [testEvent('e', { start: secondsFromNow(20) })];
    startReminders(deps)();
    await settle();
    expect(notifications.shown).toHaveLength(1);
    expect(storage.items.get(REMINDED_KEY)).not.toContain('nrv_alice');

    const reloaded = startReminders(deps);
    await settle(REMINDER_CHECK_MS);
    expect(notifications.shown).toHaveLength(1);
    state.token = 'nrv_bob';
    await settle(REMINDER_CHECK_MS);
    expect(notifications.shown).toHaveLength(2);
    reloaded();
  });

  it('forgets an announced event 5 minutes after its start', async () => {
    const { calendar, storage, deps } = setup();
    calendar.events = [testEvent('old', { start: secondsFromNow(10) })];
    const stop = startReminders(deps);
    await settle();
    calendar.set([testEvent('new', { start: secondsFromNow(6 * 60 + 30) })]);
    await settle(6 * 60_000);
    expect(Object.keys(Object.values(JSON.parse(storage.items.get(REMINDED_KEY) ?? '{}'))[0] ?? {})).toEqual(['new']);
    stop();
  });

  it('retries a notification that could not be shown at the next check', async () => {
    const { calendar, notifications, deps } = setup();
    notifications.failNext = 1;
    calendar.events = [testEvent('e', { start: secondsFromNow(45) })];
    const stop = startReminders(deps);
    await settle();
    expect(notifications.shown).toEqual([]);
    await settle(REMINDER_CHECK_MS);
    expect(notifications.shown).toHaveLength(1);
    stop();
  });

  it('asks nothing with the preference off or while recording, and announces after the recording', async () => {
    const { calendar, notifications, prefs, state, deps } = setup();
    notifications.decision = 'default';
    prefs.prefs.meetingReminder = false;
    calendar.events = [testEvent('e', { start: secondsFromNow(30) })];
    const stop = startReminders(deps);
    await settle(REMINDER_CHECK_MS * 2);
    expect(notifications.asked).toEqual([]);
    prefs.prefs.meetingReminder = true;
    state.recording = true;
    await settle(REMINDER_CHECK_MS * 2);
    expect(notifications.asked).toEqual([]);
    state.recording = false;
    await settle(REMINDER_CHECK_MS);
    expect(notifications.asked).toEqual(['shell', 'request']);
    expect(notifications.shown).toHaveLength(1);
    stop();
  });

  it.each([
    ['a stored refusal', 'denied', false, 'granted', [], 0],
    ['the shell granting it', 'default', true, 'denied', ['shell'], 1],
    ['a refused request', 'default', false, 'denied', ['shell', 'request'], 0],
  ] as const)('with %s', async (_what, decision, shell, answer, asked, shown) => {
    const { calendar, notifications, deps } = setup();
    Object.assign(notifications, { decision, shellAnswer: shell, answer });
    calendar.events = [testEvent('e', { start: secondsFromNow(30) })];
    const stop = startReminders(deps);
    await settle();
    expect(notifications.asked).toEqual(asked);
    expect(notifications.shown).toHaveLength(shown);
    stop();
  });

  it('runs only inside the program', async () => {
    const { calendar, notifications, deps } = setup({ kind: 'browser' });
    calendar.events = [testEvent('e', { start: secondsFromNow(30) })];
    startReminders(deps);
    await settle(REMINDER_CHECK_MS);
    expect(notifications.shown).toEqual([]);
  });
});
