import { afterEach, describe, expect, it, vi } from 'vitest';
import { type CalendarReply, ServerError } from '../../foundation/serverApi';
import { ObservableStore } from '../../foundation/store';
import type { CalendarEvent } from '../record';
import { CALENDAR_REFRESH_MS, CalendarStore } from './calendarStore';
import { testEvent } from '../record/testing/calls';

const NOW = Date.UTC(2025, 2, 4, 15, 0);
const minutes = (n: number): Date => new Date(NOW + n * 60_000);

class FakeAuth extends ObservableStore {
  token: string | undefined = 'nrv_alice';
  rejected = 0;
  set(token: string | undefined): void {
    this.token = token;
    this.changed();
  }
  tokenRejected(): void {
    this.rejected += 1;
  }
}

interface Ask {
  token: string;
  answer: (reply: CalendarReply<CalendarEvent>) => void;
  fail: (error: unknown) => void;
}

/** A server whose answers the test gives, one asked request at a time. */
function fakeServer() {
  const asked: Ask[] = [];
  const server = {
    calendar: (token: string) =>
      new Promise<CalendarReply<CalendarEvent>>((answer, fail) => asked.push({ token, answer, fail })),
  } as unknown as ConstructorParameters<typeof CalendarStore>[0]['server'];
  return { asked, server };
}

function setup() {
  const auth = new FakeAuth();
  const { asked, server } = fakeServer();
  const store = new CalendarStore({ auth, server, now: () => NOW });
  return { auth, asked, store };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.useRealTimers();
});

describe('CalendarStore answers', () => {
  it('keeps the events sorted by start, or the connect address when no calendar is connected', async () => {
    const { asked, store } = setup();
    const refreshing = store.refresh();
    expect(store.loading).toBe(true);
    asked[0]?.answer({ connected: true, events: [testEvent('b', { start: minutes(60) }), testEvent('a')] });
    await refreshing;
    expect(store.events.map((e) => e.id)).toEqual(['a', 'b']);
    expect(store).toMatchObject({ connected: true, connectUrl: undefined, loading: false, error: undefined });

    const again = store.refresh();
    asked[1]?.answer({ connected: false, connectUrl: 'https://norvu.test/connect' });
    await again;
    expect(store).toMatchObject({ events: [], connected: false, connectUrl: 'https://norvu.test/connect' });
  });

  it('keeps the last events on a failure, shows its text, and reports a 401 to the sign-in store', async () => {
    const { auth, asked, store } = setup();
    const first = store.refresh();
    asked[0]?.answer({ connected: true, events: [testEvent('a')] });
    await first;
    const second = store.refresh();
    asked[1]?.fail(new ServerError(500, ''));
    await second;
    expect(store.events.map((e) => e.id)).toEqual(['a']);
    expect(store.error).toBe('norvu server error 500.');
    expect(store.loading).toBe(false);
    const third = store.refresh();
    asked[2]?.fail(new ServerError(401, 'unauthorized'));
    await third;
    expect(store.error).toBe('Your sign-in expired. Sign in again.');
    expect(auth.rejected).toBe(1);
  });

  it.each([
    ['an event that started 3 minutes ago and ends in 27', -3, 27, 'a', 'a'],
    ['an event starting in 4 minutes', 4, 34, 'a', 'a'],
    ['an event starting in 6 minutes', 6, 36, undefined, 'a'],
    ['an event that ended', -40, -10, undefined, undefined],
  ])('takes %s as current %s and next %s', async (_what, from, to, current, next) => {
    const { asked, store } = setup();
    const refreshing = store.refresh();
    asked[0]?.answer({ connected: true, events: [testEvent('a', { start: minutes(from), end: minutes(to) })] });
    await refreshing;
    expect(store.currentEvent(new Date(NOW))?.id).toBe(current);
    expect(store.nextEvent?.id).toBe(next);
  });
});

describe('CalendarStore races', () => {
  it('empties the events at once when the user signs out', async () => {
    const { auth, asked, store } = setup();
    store.start();
    asked[0]?.answer({ connected: true, events: [testEvent('a')] });
    await settle();
    expect(store.events).toHaveLength(1);
    auth.set(undefined);
    expect(store.events).toEqual([]);
    expect(store).toMatchObject({ connected: false, loading: false, accountToken: undefined });
    store.stopWatching?.();
  });

  it('never shows the previous account its events, even when its answer comes late', async () => {
    const { auth, asked, store } = setup();
    store.start();
    auth.set('nrv_bob');
    expect(asked.map((a) => a.token)).toEqual(['nrv_alice', 'nrv_bob']);
    asked[1]?.answer({ connected: true, events: [testEvent('bob')] });
    await settle();
    asked[0]?.answer({ connected: true, events: [testEvent('alice')] });
    await settle();
    expect(store.events.map((e) => e.id)).toEqual(['bob']);
    expect(store.loading).toBe(false);
    store.stopWatching?.();
  });

  it('drops an older refresh of the same account that answers after a newer one', async () => {
    const { asked, store } = setup();
    const older = store.refresh();
    const newer = store.refresh();
    asked[1]?.answer({ connected: true, events: [testEvent('new')] });
    await newer;
    asked[0]?.fail(new ServerError(0, 'network'));
    await older;
    expect(store.events.map((e) => e.id)).toEqual(['new']);
    expect(store.error).toBeUndefined();
  });

  it('refreshes every 5 minutes, and on an account refresh while signed in without a calendar', async () => {
    vi.useFakeTimers();
    const { auth, asked, store } = setup();
    const stop = store.start();
    asked[0]?.answer({ connected: false, connectUrl: undefined });
    await vi.advanceTimersByTimeAsync(0);
    auth.set('nrv_alice');
    expect(asked).toHaveLength(2);
    asked[1]?.answer({ connected: true, events: [] });
    await vi.advanceTimersByTimeAsync(0);
    auth.set('nrv_alice');
    expect(asked).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(CALENDAR_REFRESH_MS);
    expect(asked).toHaveLength(3);
    stop();
    await vi.advanceTimersByTimeAsync(CALENDAR_REFRESH_MS * 2);
    auth.set('nrv_carol');
    expect(asked).toHaveLength(3);
  });
});
