import { useCallback, useMemo, useRef, type ReactNode } from 'react';
import { useStore } from '../../../foundation/hooks';
import { clockText, dayLabel, initials, startOfDay } from '../../../foundation/dates';
import { attendeeName } from '../../../foundation/strings';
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

/**
 * Each call's day (the start of its local day, in ms) and each day's label, kept across the list's
 * changes: a long list is grouped again as it grows, and working out local days and their labels is most
 * of that. The labels are kept for one day ("Today" is tomorrow's "Yesterday").
 */
export interface DayCache {
  keys: WeakMap<CallHead, number>;
  labels: Map<number, string>;
  today?: number;
}

export const newDayCache = (): DayCache => ({ keys: new WeakMap(), labels: new Map() });

/** Saved calls newest first, under their day labels. */
export function callDays(
  calls: readonly CallHead[],
  now: Date,
  cache: DayCache = newDayCache(),
): { label: string; calls: CallHead[] }[] {
  const today = startOfDay(now).getTime();
  if (cache.today !== today) {
    cache.labels.clear();
    cache.today = today;
  }
  const byStart = (a: CallHead, b: CallHead) => b.startedAt.getTime() - a.startedAt.getTime();
  // The library's list is already in this order; only another list is sorted.
  const sorted = calls.every((call, i) => i === 0 || byStart(calls[i - 1] as CallHead, call) <= 0)
    ? calls
    : [...calls].sort(byStart);
  const days: { key: number; label: string; calls: CallHead[] }[] = [];
  for (const call of sorted) {
    let key = cache.keys.get(call);
    if (key === undefined) {
      key = startOfDay(call.startedAt).getTime();
      cache.keys.set(call, key);
    }
    const last = days[days.length - 1];
    if (last?.key === key) {
      last.calls.push(call);
      continue;
    }
    let label = cache.labels.get(key);
    if (label === undefined) {
      label = dayLabel(call.startedAt, now);
      cache.labels.set(key, label);
    }
    days.push({ key, label, calls: [call] });
  }
  return days.map(({ label, calls: list }) => ({ label, calls: list }));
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

/** One entry of the list as drawn: a day's label or a call under it. */
type RecentItem =
  { kind: 'day'; key: string; label: string } | { kind: 'call'; key: string; call: CallHead; day: number };

const DAY_HEIGHT = 44;
const CALL_HEIGHT = 52;

/** The days and their calls as one run of items, each call pointing at its day's label. */
export function recentItems(days: readonly { label: string; calls: CallHead[] }[]): RecentItem[] {
  const items: RecentItem[] = [];
  for (const { label, calls } of days) {
    const day = items.length;
    items.push({ kind: 'day', key: `day:${label}`, label });
    for (const call of calls) items.push({ kind: 'call', key: call.id, call, day });
  }
  return items;
}

/**
 * Every saved call, newest first under day labels; each opens its page. Only the rows near the view are
 * drawn; a day whose label scrolled out of the window keeps it for assistive technology, unseen.
 */
export function RecentCalls() {
  const { library } = useApp();
  useStore(library);
  const calls = library.calls;
  const days = useRef(newDayCache());
  const items = useMemo(() => recentItems(callDays(calls, new Date(), days.current)), [calls]);
  const keys = useMemo(() => items.map((item) => item.key), [items]);
  const estimate = useCallback((index: number) => (items[index]?.kind === 'day' ? DAY_HEIGHT : CALL_HEIGHT), [items]);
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
    const day = items[section.day] as RecentItem & { kind: 'day' };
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
      const day = item.kind === 'day' ? index : item.day;
      if (section?.day !== day) {
        closeSection();
        if (index === segment.from) children.push(<WindowGap key={`gap:${at}`} height={gap} />);
        const label = item.kind === 'day' ? item.label : (items[day] as RecentItem & { kind: 'day' }).label;
        section = {
          day,
          label:
            item.kind === 'day' ? (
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
      if (item.kind === 'call') {
        section.rows.push(
          <li key={item.key} {...itemProps(index)} className="recent__item">
            <CallRow call={item.call} />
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
