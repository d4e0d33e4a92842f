import { describe, expect, it } from 'vitest';
import { dateRange } from './dateRange';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

// Local days as [year, month (1-12), day]; the range's end is excluded.
type Day = [number, number, number];
const local = ([y, m, d]: Day): Date => new Date(y, m - 1, d);
const at = (day: Day, hour = 10): Date => new Date(day[0], day[1] - 1, day[2], hour, 30);

const WEDNESDAY: Day = [2025, 3, 5];
const MONDAY: Day = [2025, 3, 3];
const SUNDAY: Day = [2025, 3, 9];

describe('dateRange', () => {
  it.each<[string, Day, number, Day, Day]>([
    ['What did we say today?', WEDNESDAY, 1, [2025, 3, 5], [2025, 3, 6]],
    ['calls this morning', WEDNESDAY, 1, [2025, 3, 5], [2025, 3, 6]],
    ['THIS AFTERNOON', WEDNESDAY, 1, [2025, 3, 5], [2025, 3, 6]],
    ["yesterday's promises", WEDNESDAY, 1, [2025, 3, 4], [2025, 3, 5]],
    ['last week', WEDNESDAY, 1, [2025, 2, 24], [2025, 3, 3]],
    ['the past week', WEDNESDAY, 0, [2025, 2, 23], [2025, 3, 2]],
    ['previous week', MONDAY, 1, [2025, 2, 24], [2025, 3, 3]],
    ['this week', WEDNESDAY, 1, [2025, 3, 3], [2025, 3, 10]],
    ['my week', WEDNESDAY, 0, [2025, 3, 2], [2025, 3, 9]],
    ['this week', SUNDAY, 1, [2025, 3, 3], [2025, 3, 10]],
    ['this week', SUNDAY, 0, [2025, 3, 9], [2025, 3, 16]],
    ['last week', SUNDAY, 0, [2025, 3, 2], [2025, 3, 9]],
    ['last month', WEDNESDAY, 1, [2025, 2, 1], [2025, 3, 1]],
    ['previous month', [2025, 1, 15], 1, [2024, 12, 1], [2025, 1, 1]],
    ['last month', [2025, 3, 31], 1, [2025, 2, 1], [2025, 3, 1]],
    ['this month', [2024, 12, 31], 1, [2024, 12, 1], [2025, 1, 1]],
    ['on Tuesday', WEDNESDAY, 1, [2025, 3, 4], [2025, 3, 5]],
    ['on mondays', WEDNESDAY, 1, [2025, 3, 3], [2025, 3, 4]],
    ['on mondays', MONDAY, 1, [2025, 3, 3], [2025, 3, 4]],
    ['Thursday', WEDNESDAY, 1, [2025, 2, 27], [2025, 2, 28]],
    ['sunday or monday', [2025, 3, 1], 1, [2025, 2, 23], [2025, 2, 24]],
    ['Today, not last week', WEDNESDAY, 1, [2025, 3, 5], [2025, 3, 6]],
  ])('%j on %j (weeks from %i) is %j to %j', (query, today, firstWeekday, start, end) => {
    expect(dateRange(query, at(today), firstWeekday)).toEqual({ start: local(start), end: local(end) });
  });

  it.each(['What did Dana promise?', 'last', 'week', 'weekly sync', 'the last weekly', 'this', ''])(
    '%j names no range',
    (query) => {
      expect(dateRange(query, at(WEDNESDAY))).toBeUndefined();
    },
  );

  it('keeps whole local days across a daylight-saving change', () => {
    const before = process.env.TZ;
    process.env.TZ = 'Europe/Berlin';
    try {
      // Clocks went forward on Sunday 30 March 2025: that day has 23 hours.
      expect(dateRange('yesterday', new Date(2025, 2, 31, 9), 1)).toEqual({
        start: new Date(2025, 2, 30),
        end: new Date(2025, 2, 31),
      });
    } finally {
      process.env.TZ = before;
    }
  });
});
