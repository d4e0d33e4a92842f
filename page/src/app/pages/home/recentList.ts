// Home's saved calls as drawn: newest first, each day's calls under its label.
import { dayLabel, startOfDay } from '../../../foundation/dates';
import { madeFromStartOf, sharedPrefix } from '../../../foundation/sortedList';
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

export const itemKey = (item: RecentItem): string => (item instanceof DayLabel ? item.key : item.id);

/** The list as drawn: its items, and for each item where its day's label is. */
export interface RecentList {
  items: RecentItem[];
  dayOf: number[];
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
  /** The list last drawn from calls already newest first, and where each call's row is in it. */
  last?: { calls: readonly CallHead[]; list: RecentList; rowOf: number[] };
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

/** The calls under their days' labels, going on from `from` calls shared with the list last drawn. */
function grouped(
  calls: readonly CallHead[],
  from: number,
  now: Date,
  cache: DayCache,
  last?: DayCache['last'],
): RecentList {
  const kept = last && from > 0 ? (last.rowOf[from - 1] as number) + 1 : 0;
  const items: RecentItem[] = last ? last.list.items.slice(0, kept) : [];
  const dayOf: number[] = last ? last.list.dayOf.slice(0, kept) : [];
  const rowOf: number[] = last ? last.rowOf.slice(0, from) : [];
  const before = from > 0 ? (calls[from - 1] as CallHead) : undefined;
  let day: Day | undefined = before && dayOfCall(before.startedAt, now, cache);
  let labelAt = kept > 0 ? (dayOf[kept - 1] as number) : -1;
  for (let at = from; at < calls.length; at += 1) {
    const call = calls[at] as CallHead;
    const time = call.startedAt.getTime();
    // Calls of one day follow each other: most are on the day of the call before.
    if (!day || !(time >= day.start && time < day.end)) {
      day = dayOfCall(call.startedAt, now, cache);
      labelAt = items.length;
      items.push(day.label);
      dayOf.push(labelAt);
    }
    rowOf.push(items.length);
    items.push(call);
    dayOf.push(labelAt);
  }
  // What the grown list shares with the one before is then known where it is drawn, without going through it.
  if (last) madeFromStartOf(items, last.list.items, kept);
  const list = { items, dayOf };
  cache.last = { calls, list, rowOf };
  return list;
}
