import { beforeAll, describe, expect, it } from 'vitest';

// Local-time texts depend on the zone; pin it before anything reads the clock.
process.env.TZ = 'America/New_York';

const dates = await import('./dates');
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

describe('date and time texts (America/New_York)', () => {
  beforeAll(() => {
    expect(new Date(Date.UTC(2025, 0, 1, 12)).getHours()).toBe(7);
  });

  it.each([
    [local(2025, 3, 4, 11, 30), local(2025, 3, 4, 12, 15), '11:30 AM – 12:15 PM'],
    [local(2025, 3, 4, 9, 0), local(2025, 3, 4, 9, 30), '9:00 – 9:30 AM'],
    [local(2025, 3, 4, 0, 5), local(2025, 3, 4, 0, 45), '12:05 – 12:45 AM'],
  ])('timeRangeText %#', (start, end, text) => {
    expect(dates.timeRangeText(start, end)).toBe(text);
  });

  const now = local(2025, 3, 4, 10, 0);
  it.each([
    [90 * 60, '1h 30m'],
    [120 * 60, '2h'],
    [30, '1m'],
    [-5, 'now'],
    [0, 'now'],
    [59 * 60, '59m'],
  ])('untilText %i s ahead', (seconds, text) => {
    expect(dates.untilText(new Date(now.getTime() + seconds * 1000), now)).toBe(text);
  });

  it.each([
    [local(2025, 3, 4, 23, 59), 'Today'],
    [local(2025, 3, 3, 1, 0), 'Yesterday'],
    [local(2025, 1, 7), 'Tuesday, Jan 7'],
    [local(2024, 3, 4), 'Mon, Mar 4, 2024'],
  ])('dayLabel %#', (date, text) => {
    expect(dates.dayLabel(date, now)).toBe(text);
  });

  it.each([
    [20, '<1 min'],
    [45 * 60, '45 min'],
    [120 * 60, '2 h'],
    [125 * 60 + 20, '2 h 5 min'],
  ])('durationText(%i)', (seconds, text) => {
    expect(dates.durationText(seconds)).toBe(text);
  });

  it('clocks, elapsed texts, long dates and initials', () => {
    expect(dates.elapsedClock(3725)).toBe('1:02:05');
    expect(dates.elapsedClock(65)).toBe('01:05');
    expect(dates.elapsedClock(-3)).toBe('00:00');
    expect(dates.elapsedSince(local(2025, 1, 1, 0, 0, 0), local(2025, 1, 1, 0, 1, 0))).toBe('0:00');
    expect(dates.elapsedSince(local(2025, 1, 1, 0, 12, 5), local(2025, 1, 1))).toBe('12:05');
    expect(dates.longDate(local(2025, 3, 4))).toBe('Tuesday, March 4');
    expect(dates.clockText(local(2025, 3, 4, 13, 7))).toBe('1:07 PM');
    expect(dates.initials('jane.doe-smith@x.com')).toBe('JD');
    expect(dates.initials('  ada lovelace ')).toBe('AL');
  });

  it('day arithmetic follows the local calendar across a DST change', () => {
    const beforeChange = local(2025, 3, 8, 12);
    expect(dates.addDays(beforeChange, 1).getHours()).toBe(12);
    expect(dates.isTomorrow(local(2025, 3, 9, 0, 30), beforeChange)).toBe(true);
    expect(dates.startOfDay(beforeChange).getHours()).toBe(0);
  });

  it('dateParts reads another time zone', () => {
    const instant = new Date(Date.UTC(2025, 2, 4, 23, 30, 15));
    expect(dates.dateParts(instant, 'Asia/Tokyo')).toEqual({
      year: 2025,
      month: 3,
      day: 5,
      hour: 8,
      minute: 30,
      second: 15,
      weekday: 3,
    });
    expect(dates.dateParts(new Date(Date.UTC(2025, 2, 4, 15, 0)), 'UTC').hour).toBe(15);
    expect(dates.dateParts(new Date(Date.UTC(2025, 2, 4, 0, 0)), 'UTC').hour).toBe(0);
  });
});
