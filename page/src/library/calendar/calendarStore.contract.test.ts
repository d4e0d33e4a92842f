// @vitest-environment node
// The calendar store against the stand-in's calendar route: what the page reads of a real answer.
import { describe, expect, it } from 'vitest';
import { makeServerApi } from '../../foundation/serverApi';
import { ObservableStore } from '../../foundation/store';
import { nodeHttp, standinPresent, useStandin } from '../../foundation/testing/standin';
import { CalendarStore } from './calendarStore';

class Account extends ObservableStore {
  rejected = 0;
  constructor(readonly token: string) {
    super();
  }
  tokenRejected(): void {
    this.rejected += 1;
  }
}

const event = (id: string, start: string, extra: object = {}) => ({
  id,
  title: `Meeting ${id}`,
  start,
  end: start.replace('T10', 'T11'),
  attendees: [{ email: 'dana@globex.io', name: 'Dana' }],
  meetingURL: 'https://meet.google.com/abc-defg-hij',
  ...extra,
});

describe.skipIf(!standinPresent)('CalendarStore against the stand-in', () => {
  const standin = useStandin();
  const server = makeServerApi(nodeHttp);

  it('reads the connected calendar of 14 days, sorted, dropping events it cannot read', async () => {
    await standin().config({
      calendar: {
        connected: true,
        events: [
          event('later', '2025-03-06T10:00:00Z'),
          { id: 'no-title', start: '2025-03-05T10:00:00Z', end: '2025-03-05T11:00:00Z' },
          event('sooner', '2025-03-05T10:00:00Z', { calendar: 'Work' }),
        ],
      },
    });
    const store = new CalendarStore({ auth: new Account('nrv_contract_calendar'), server });
    await store.refresh();
    expect(store.error).toBeUndefined();
    expect(store.connected).toBe(true);
    expect(store.events.map((e) => e.id)).toEqual(['sooner', 'later']);
    expect(store.events[0]).toMatchObject({
      start: new Date('2025-03-05T10:00:00Z'),
      attendees: [{ email: 'dana@globex.io', name: 'Dana', isMe: false }],
      meetingURL: 'https://meet.google.com/abc-defg-hij',
      calendar: 'Work',
    });
    const [seen] = await standin().requests({ route: 'calendar' });
    expect(`${seen?.path}${seen?.search}`).toBe('/api/v1/calendar/events?days=14');
    expect(seen?.headers.authorization).toBe('Bearer nrv_contract_calendar');
  });

  it('keeps the connect address of an account without a calendar', async () => {
    await standin().config({ calendar: { connected: false } });
    const store = new CalendarStore({ auth: new Account('nrv_contract_calendar'), server });
    await store.refresh();
    expect(store).toMatchObject({ connected: false, events: [], connectUrl: 'https://norvu.test/account#calendar' });
  });

  it('shows the sign-in text for a refused token and tells the sign-in store', async () => {
    const account = new Account('not-a-norvu-token');
    const store = new CalendarStore({ auth: account, server });
    await store.refresh();
    expect(store.error).toBe('Your sign-in expired. Sign in again.');
    expect(account.rejected).toBe(1);
  });

  it('keeps the last events through a server error and shows its text', async () => {
    await standin().config({ calendar: { connected: true, events: [event('kept', '2025-03-05T10:00:00Z')] } });
    const store = new CalendarStore({ auth: new Account('nrv_contract_calendar'), server });
    await store.refresh();
    await standin().script('calendar', { status: 500, body: { error: 'calendar_down' } });
    await store.refresh();
    expect(store.error).toBe('norvu server error 500 (calendar_down).');
    expect(store.events.map((e) => e.id)).toEqual(['kept']);
    expect(store.loading).toBe(false);
  });
});
