import { useCallback, useMemo, useRef, type ReactNode } from 'react';
import { useStore } from '../../../foundation/hooks';
import { clockText, dayLabel, initials, startOfDay } from '../../../foundation/dates';
import { attendeeName } from '../../../foundation/strings';
import { extended, madeFromStartOf, sharedPrefix } from '../../../foundation/sortedList';
import { Button, Icon, useListWindow, WindowGap } from '../../../foundation/ui';
import { type CallHead, otherAttendees } from '../../../library/record';
import { suggestFolder } from '../../../library/calls';
import { useApp } from '../../appReact';
import { useFolders } from '../../folders/useFolders';
import { ReadingProgress } from './ReadingProgress';

/** Who else was on the call: the first three names and " & <n> others", or "Me". */
export function attendeesText(call: CallHead): string {
  const names = otherAttendees(call).map(attendeeName);
  if (names.length === 0) return 'Me';
  const shown = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${shown} & ${names.length - 3} others` : shown;
}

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

const itemKey = (item: RecentItem): string => (item instanceof DayLabel ? item.key : item.id);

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

function FolderHint({ call }: { call: CallHead }) {
  const { library } = useApp();
  const folders = useStore(useFolders());
  const suggestion = suggestFolder(call, library.calls, folders.file);
  if (!suggestion) return null;
  const { folder } = suggestion;
  return (
    <div className="recent__hint">
      <span>{`Add to ${folder.name}?`}</span>
      <Button onClick={() => void library.setFolder(call.id, folder.id, true)}>Add</Button>
      <Button variant="ghost" onClick={() => void folders.dismiss(folder.id, call.id)}>
        Dismiss
      </Button>
    </div>
  );
}

function CallRow({ call }: { call: CallHead }) {
  const { navigation, library } = useApp();
  const first = otherAttendees(call)[0];
  const face = first ? initials(first.name || first.email || '') : '';
  return (
    <>
      <button
        type="button"
        className="open-row recent__call"
        onClick={() => navigation.open({ kind: 'meeting', meeting: { kind: 'call', id: call.id } })}
      >
        <span className="recent__face" aria-hidden="true">
          {face === '' ? <Icon name="file" size={14} /> : face}
        </span>
        <span className="recent__text">
          <span className="recent__title">{call.title}</span>
          <span className="recent__who">{attendeesText(call)}</span>
        </span>
        {library.summarizing.has(call.id) && <span className="recent__writing">Writing notes…</span>}
        <span className="recent__time">{clockText(call.startedAt)}</span>
      </button>
      <FolderHint call={call} />
    </>
  );
}

const DAY_HEIGHT = 44;
const CALL_HEIGHT = 52;

/**
 * Every saved call, newest first under day labels; each opens its page. Only the rows near the view are
 * drawn; a day whose label scrolled out of the window keeps it for assistive technology, unseen.
 */
export function RecentCalls() {
  const { library } = useApp();
  useStore(library);
  const calls = library.calls;
  const days = useRef(newDayCache());
  const { items, dayOf } = useMemo(() => recentList(calls, new Date(), days.current), [calls]);
  const drawn = useRef<{ items: readonly RecentItem[]; keys: string[] }>(undefined);
  const keys = useMemo(() => {
    // A list that grew at its end keeps the keys of the items it shares with the one drawn before, so that the
    // window knows what the two share without comparing 100,000 keys.
    const before = drawn.current;
    const shared = before ? sharedPrefix(before.items, items) : 0;
    const made =
      before && shared > 0 ? extended(before.keys, shared, items.slice(shared).map(itemKey)) : items.map(itemKey);
    drawn.current = { items, keys: made };
    return made;
  }, [items]);
  const estimate = useCallback(
    (index: number) => (items[index] instanceof DayLabel ? DAY_HEIGHT : CALL_HEIGHT),
    [items],
  );
  const { listProps, segments, gapBefore, itemProps } = useListWindow({ keys, estimate });
  const reading = <ReadingProgress progress={library.reading} />;
  if (items.length === 0) {
    return library.reading ? (
      reading
    ) : (
      <p className="recent__none ui-secondary">Your notes show up here after each call.</p>
    );
  }

  const children: ReactNode[] = [];
  let section: { day: number; label: ReactNode; rows: ReactNode[] } | undefined;
  const closeSection = () => {
    if (!section) return;
    const day = items[section.day] as DayLabel;
    children.push(
      <section key={day.key} className="recent__day" aria-label={day.label}>
        {section.label}
        <ul className="recent__list">{section.rows}</ul>
      </section>,
    );
    section = undefined;
  };
  segments.forEach((segment, at) => {
    const gap = gapBefore(at);
    for (let index = segment.from; index <= segment.to; index += 1) {
      const item = items[index] as RecentItem;
      const day = dayOf[index] as number;
      if (section?.day !== day) {
        closeSection();
        if (index === segment.from) children.push(<WindowGap key={`gap:${at}`} height={gap} />);
        const label = (items[day] as DayLabel).label;
        section = {
          day,
          label:
            item instanceof DayLabel ? (
              <h2 {...itemProps(index)} className="recent__label">
                {label}
              </h2>
            ) : (
              <h2 className="ui-visually-hidden">{label}</h2>
            ),
          rows: [],
        };
      } else if (index === segment.from) {
        section.rows.push(<WindowGap key={`gap:${at}`} height={gap} as="li" />);
      }
      if (!(item instanceof DayLabel)) {
        section.rows.push(
          <li key={item.id} {...itemProps(index)} className="recent__item">
            <CallRow call={item} />
          </li>,
        );
      }
    }
  });
  closeSection();
  children.push(<WindowGap key="gap:end" height={gapBefore(segments.length)} />);
  return (
    <>
      {reading}
      <div {...listProps} className="recent">
        {children}
      </div>
    </>
  );
}
