import { useCallback, useMemo, useRef, type ReactNode } from 'react';
import { useStore } from '../../../foundation/hooks';
import { clockText, initials } from '../../../foundation/dates';
import { attendeeName } from '../../../foundation/strings';
import { extended, sharedPrefix } from '../../../foundation/sortedList';
import { Button, Icon, useListWindow, WindowGap } from '../../../foundation/ui';
import { type CallHead, otherAttendees } from '../../../library/record';
import { suggestFolder } from '../../../library/calls';
import { useApp } from '../../appReact';
import { useFolders } from '../../folders/useFolders';
import { ReadingProgress } from './ReadingProgress';
import { DayLabel, itemKey, newDayCache, type RecentItem, recentList } from './recentList';

/** Who else was on the call: the first three names and " & <n> others", or "Me". */
export function attendeesText(call: CallHead): string {
  const names = otherAttendees(call).map(attendeeName);
  if (names.length === 0) return 'Me';
  const shown = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${shown} & ${names.length - 3} others` : shown;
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
