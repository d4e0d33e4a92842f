import { useRef } from 'react';
import { useStore } from '../../foundation/hooks';
import { dayLabel } from '../../foundation/dates';
import { PageFrame, WindowedList } from '../../foundation/ui';
import type { CallHead } from '../../library/record';
import { useApp } from '../appReact';
import { ActionItemRow } from './call/CallPage';

/** The items to show grouped by call, in library order: those open, and those `shown` holds. */
export function itemGroups(calls: readonly CallHead[], shown: Set<string>): { call: CallHead; ids: string[] }[] {
  const groups: { call: CallHead; ids: string[] }[] = [];
  for (const call of calls) {
    const ids = (call.summary?.actionItems ?? [])
      .filter((item) => !item.done || shown.has(`${call.id}/${item.id}`))
      .map((item) => item.id);
    for (const id of ids) shown.add(`${call.id}/${id}`);
    if (ids.length > 0) groups.push({ call, ids });
  }
  return groups;
}

const GROUP_HEIGHT = 160;
const groupKey = ({ call }: { call: CallHead }): string => call.id;

/** "Open action items": every open item of every call, each ticked off in place. */
export function ActionItemsPage() {
  const { library, navigation } = useApp();
  useStore(library);
  // An item ticked here stays on the page, struck through, so that it can be unticked again.
  const shown = useRef(new Set<string>()).current;
  const groups = itemGroups(
    library.calls.filter((call) => library.call(call.id)),
    shown,
  );
  const now = new Date();
  return (
    <PageFrame title="Open action items">
      {groups.length === 0 ? (
        <p className="ui-secondary">Nothing open. Action items from your calls show up here.</p>
      ) : (
        <WindowedList
          as="div"
          className="action-items"
          itemClassName="action-items__group"
          items={groups}
          itemKey={groupKey}
          estimate={GROUP_HEIGHT}
          renderItem={({ call, ids }) => (
            <section className="action-items__call" aria-label={call.title}>
              <button
                type="button"
                className="open-row action-items__open"
                onClick={() => navigation.open({ kind: 'meeting', meeting: { kind: 'call', id: call.id } })}
              >
                <span className="action-items__title">{call.title}</span>
                <span className="ui-secondary">{dayLabel(call.startedAt, now)}</span>
              </button>
              {ids.map((id) => (
                <ActionItemRow key={id} call={call} itemId={id} />
              ))}
            </section>
          )}
        />
      )}
    </PageFrame>
  );
}
