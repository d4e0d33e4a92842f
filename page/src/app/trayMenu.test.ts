import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CalendarEvent } from '../library/record';
import { pinTimeZone } from '../library/record/testing/pinTimeZone';
import { buildTrayMenu, trayRefresher, type TrayInputs } from './trayMenu';

pinTimeZone('UTC');

const now = new Date('2026-03-10T12:00:00Z');
const minutes = (n: number) => new Date(now.getTime() + n * 60_000);
const event = (id: string, start: Date, end: Date): CalendarEvent => ({
  id,
  title: `Meeting ${id}`,
  start,
  end,
  attendees: [],
});

const inputs = (over: Partial<TrayInputs>): TrayInputs => ({
  events: [],
  listening: false,
  since: undefined,
  liveTitle: 'New note',
  liveEventId: undefined,
  calendarConnected: true,
  version: '1.2.3',
  ...over,
});

describe('buildTrayMenu', () => {
  const later = event('later', minutes(90), minutes(120));
  const afternoon = event('afternoon', minutes(180), minutes(210));
  const tomorrow = event('tomorrow', minutes(24 * 60), minutes(24 * 60 + 30));
  const ended = event('ended', minutes(-60), minutes(-30));

  it.each([
    ['nothing coming', inputs({}), 'norvu', []],
    [
      'a recording of 42 s with two more events today',
      inputs({ listening: true, since: now.getTime() - 42_000, events: [ended, later, afternoon] }),
      'norvu · recording 00:42',
      [
        ['Recording · 00:42', ['live']],
        ['Today', ['later', 'afternoon']],
      ],
    ],
    [
      'the next event starting later, then today and tomorrow',
      inputs({ events: [later, afternoon, tomorrow] }),
      'norvu · Meeting later in 1h 30m',
      [
        ['Starts in 1h 30m', ['later']],
        ['Today', ['afternoon']],
        ['Tomorrow', ['tomorrow']],
      ],
    ],
    [
      'an event under way is shown once, as happening now',
      inputs({ events: [event('current', minutes(-5), minutes(25)), afternoon] }),
      'norvu · Meeting current now',
      [
        ['Happening now', ['current']],
        ['Today', ['afternoon']],
      ],
    ],
    [
      "the recording's own event is not listed again",
      inputs({ listening: true, since: now.getTime(), liveEventId: 'later', events: [later, afternoon] }),
      'norvu · recording 00:00',
      [
        ['Recording · 00:00', ['live']],
        ['Today', ['afternoon']],
      ],
    ],
  ] as const)('%s', (_name, given, tooltip, sections) => {
    const menu = buildTrayMenu(now, given);
    expect(menu.tooltip).toBe(tooltip);
    expect(menu.sections.map((section) => [section.header, section.events.map((entry) => entry.id)])).toEqual(sections);
    expect([menu.recording, menu.calendarConnected, menu.version]).toEqual([given.listening, true, '1.2.3']);
  });

  it('the live entry names the meeting and the events carry their time range', () => {
    const menu = buildTrayMenu(
      now,
      inputs({ listening: true, since: now.getTime(), liveTitle: 'Acme', events: [later] }),
    );
    expect(menu.sections[0]?.events).toEqual([{ id: 'live', title: 'Acme', detail: 'Open the note' }]);
    expect(menu.sections[1]?.events).toEqual([{ id: 'later', title: 'Meeting later', detail: '1:30 – 2:00 PM' }]);
  });
});

describe('trayRefresher', () => {
  afterEach(() => vi.useRealTimers());

  it('sends once 200 ms after the last of a burst of changes', () => {
    vi.useFakeTimers();
    const send = vi.fn();
    const request = trayRefresher(send);
    for (let i = 0; i < 10; i++) {
      request();
      vi.advanceTimersByTime(20);
    }
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(200);
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5_000);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('a change every 100 ms still sends within 1 s of the first one not sent', () => {
    vi.useFakeTimers();
    const send = vi.fn();
    const request = trayRefresher(send);
    const sentAt: number[] = [];
    send.mockImplementation(() => sentAt.push(Date.now()));
    const start = Date.now();
    for (let i = 0; i < 30; i++) {
      request();
      vi.advanceTimersByTime(100);
    }
    expect(sentAt.length).toBeGreaterThanOrEqual(2);
    expect(sentAt[0]! - start).toBeLessThanOrEqual(1_000);
    for (let i = 1; i < sentAt.length; i++) expect(sentAt[i]! - sentAt[i - 1]!).toBeLessThanOrEqual(1_100);
  });
});
