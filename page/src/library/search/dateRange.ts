// Date phrases of a question about past calls ("last week", "on Tuesday"), read as a range of
// local days. Weeks start on the user's first weekday (0 = Sunday, 1 = Monday).
import { addDays, startOfDay, weekdayNames } from '../../foundation/dates';
import { foldText } from '../../foundation/strings';

export interface DateRange {
  /** Included. */
  start: Date;
  /** Excluded. */
  end: Date;
}

const WEEKDAYS = weekdayNames.map((name) => name.toLowerCase());

/** The words that only say when; they are no topic of the question once its range is known. */
export const dateWords: ReadonlySet<string> = new Set([
  'today',
  'yesterday',
  'week',
  'month',
  'morning',
  'afternoon',
  ...WEEKDAYS,
]);

function days(start: Date, count: number): DateRange {
  return { start, end: addDays(start, count) };
}

function month(year: number, monthIndex: number): DateRange {
  return { start: new Date(year, monthIndex, 1), end: new Date(year, monthIndex + 1, 1) };
}

/** The range a question's date words name, or nothing. */
export function dateRange(query: string, now: Date, firstWeekday = 1): DateRange | undefined {
  const words: string[] = foldText(query).match(/\p{L}+/gu) ?? [];
  const has = (word: string): boolean => words.includes(word);
  const phrase = (first: string, second: string): boolean =>
    words.some((word, i) => word === first && words[i + 1] === second);
  const today = startOfDay(now);
  const weekStart = addDays(today, -((today.getDay() - firstWeekday + 7) % 7));

  if (has('today') || phrase('this', 'morning') || phrase('this', 'afternoon')) return days(today, 1);
  if (has('yesterday')) return days(addDays(today, -1), 1);
  if (phrase('last', 'week') || phrase('past', 'week') || phrase('previous', 'week')) {
    return days(addDays(weekStart, -7), 7);
  }
  if (phrase('this', 'week') || phrase('my', 'week')) return days(weekStart, 7);
  if (phrase('last', 'month') || phrase('previous', 'month')) return month(now.getFullYear(), now.getMonth() - 1);
  if (phrase('this', 'month')) return month(now.getFullYear(), now.getMonth());
  for (const word of words) {
    const weekday = WEEKDAYS.indexOf(word.endsWith('s') ? word.slice(0, -1) : word);
    if (weekday >= 0) return days(addDays(today, -((today.getDay() - weekday + 7) % 7)), 1);
  }
  return undefined;
}
