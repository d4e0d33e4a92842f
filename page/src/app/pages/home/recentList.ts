// Home's saved calls as drawn: newest first, each day's calls under its label.
import { dayLabel, startOfDay } from '../../../foundation/dates';
import { extended, sharedPrefix } from '../../../foundation/sortedList';
import type { CallHead } from '../../../library/record';

/** A day's label in the list as drawn; its text is worked out when first drawn, as most days never are. */
export class DayLabel {
  private text: string | undefined;
  constructor(
    readonly key: string,
    private readonly day: Date,
    private readonly now: Date,
  ) {}
  get label(): string {
    return (this.text ??= dayLabel(this.day, this.now));
  }
}

/** One entry of the list as drawn: a day's label or a call under it. */
export type RecentItem = DayLabel | CallHead;

/**
 * The list as drawn: its items, for each item where its day's label is, and each item's key. A list that grew
 * at its end shares its items and days with the list it grew from, which reads no further than its own length.
 */
export interface RecentList {
  length: number;
  /** At least `length` items: those past it were added by a list grown from this one since. */
  items: readonly RecentItem[];
  dayOf: readonly number[];
  /** Exactly `length` keys, made from the start of the keys of the list this one grew from. */
  keys: string[];
}

/** A local day: when it starts and ends (ms), and its label. */
interface Day {
  start: number;
  end: number;
  label: DayLabel;
}

/**
 * The days worked out so far, by the start time of a call on them and by their own start: a long list is
 * grouped again as it grows, and a local day costs several time-zone look-ups. Kept for one day, as the
 * labels move on with it ("Today" is tomorrow's "Yesterday").
 */
export interface DayCache {
  byCallStart: Map<number, Day>;
  byStart: Map<number, Day>;
  today?: number;
  /** The list last drawn from calls already newest first, and its arrays. */
  last?: { calls: readonly CallHead[]; list: RecentList; items: RecentItem[]; dayOf: number[] };
}

export const newDayCache = (): DayCache => ({ byCallStart: new Map(), byStart: new Map() });

const HOUR = 3_600_000;

/** The day `date` falls on. */
function dayOfCall(date: Date, now: Date, cache: DayCache): Day {
  const time = date.getTime();
  let day = cache.byCallStart.get(time);
  if (day) return day;
  const start = startOfDay(date).getTime();
  day = cache.byStart.get(start);
  if (!day) {
    // A day is 23 to 25 hours long: the start of the day after is found from well inside it.
    const end = startOfDay(new Date(start + 30 * HOUR)).getTime();
    day = { start, end, label: new DayLabel(`day:${start}`, date, now) };
    cache.byStart.set(start, day);
  }
  cache.byCallStart.set(time, day);
  return day;
}

/** Saved calls newest first, each day's calls under its label. */
export function recentList(calls: readonly CallHead[], now: Date, cache: DayCache = newDayCache()): RecentList {
  const today = startOfDay(now).getTime();
  if (cache.today !== today) {
    cache.byCallStart.clear();
    cache.byStart.clear();
    cache.last = undefined;
    cache.today = today;
  }
  // A list that grew or changed near its end (as it does while it is first read) goes on from the last
  // one where they part; the calls they share were found in order then.
  const last = cache.last;
  const same = last ? sharedPrefix(last.calls, calls) : 0;
  const byStart = (a: CallHead, b: CallHead) => b.startedAt.getTime() - a.startedAt.getTime();
  let inOrder = true;
  for (let at = Math.max(same, 1); inOrder && at < calls.length; at += 1)
    inOrder = byStart(calls[at - 1] as CallHead, calls[at] as CallHead) <= 0;
  if (!inOrder) {
    // The library's list is already in this order; only another list is sorted.
    return grouped([...calls].sort(byStart), 0, now, cache);
  }
  return grouped(calls, same, now, cache, last);
}

/**
 * The calls under their days' labels, going on from `from` calls shared with the list last drawn. A list that
 * grew at its end (as the first list does at each step while it is read) only adds the new calls to the arrays
 * of the last one, its last day taking those on the same day: copied, 100,000 items held the page a few
 * milliseconds at each step.
 */
function grouped(
  calls: readonly CallHead[],
  from: number,
  now: Date,
  cache: DayCache,
  last?: DayCache['last'],
): RecentList {
  const before = from > 0 ? (calls[from - 1] as CallHead) : undefined;
  // The row of the last call shared, looked for from the end, where a list that changed near it parts.
  const kept = last && before ? last.items.lastIndexOf(before) + 1 : 0;
  // The arrays are only ever added to past the last list's end, so every list made from them stays as it was.
  const grows = last !== undefined && kept === last.items.length;
  const items: RecentItem[] = grows ? last.items : last ? last.items.slice(0, kept) : [];
  const dayOf: number[] = grows ? last.dayOf : last ? last.dayOf.slice(0, kept) : [];
  let day: Day | undefined = before && dayOfCall(before.startedAt, now, cache);
  let labelAt = kept > 0 ? (dayOf[kept - 1] as number) : -1;
  const added: string[] = [];
  for (let at = from; at < calls.length; at += 1) {
    const call = calls[at] as CallHead;
    const time = call.startedAt.getTime();
    // Calls of one day follow each other: most are on the day of the call before.
    if (!day || !(time >= day.start && time < day.end)) {
      day = dayOfCall(call.startedAt, now, cache);
      labelAt = items.length;
      items.push(day.label);
      dayOf.push(labelAt);
      added.push(day.label.key);
    }
    items.push(call);
    dayOf.push(labelAt);
    added.push(call.id);
  }
  // What the list shares with the one before is then known where it is drawn, without going through it.
  const keys = last ? extended(last.list.keys, kept, added) : added;
  const list = { length: items.length, items, dayOf, keys };
  cache.last = { calls, list, items, dayOf };
  return list;
}
