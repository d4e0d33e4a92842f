import { useStore } from '../../../foundation/hooks';
import { clockText, dayLabel, initials, startOfDay } from '../../../foundation/dates';
import { attendeeName } from '../../../foundation/strings';
import { Button, Icon } from '../../../foundation/ui';
import { otherAttendees, type CallRecord } from '../../../library/callRecord';
import { suggestFolder } from '../../../library/folderSuggestion';
import { useApp } from '../../appReact';
import { useFolders } from '../../folders/useFolders';

/** Who else was on the call: the first three names and " & <n> others", or "Me". */
export function attendeesText(call: CallRecord): string {
  const names = otherAttendees(call).map(attendeeName);
  if (names.length === 0) return 'Me';
  const shown = names.slice(0, 3).join(', ');
  return names.length > 3 ? `${shown} & ${names.length - 3} others` : shown;
}

/** Saved calls newest first, under their day labels. */
export function callDays(calls: readonly CallRecord[], now: Date): { label: string; calls: CallRecord[] }[] {
  const sorted = [...calls].sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime());
  const days: { key: number; label: string; calls: CallRecord[] }[] = [];
  for (const call of sorted) {
    const key = startOfDay(call.startedAt).getTime();
    const last = days[days.length - 1];
    if (last?.key === key) last.calls.push(call);
    else days.push({ key, label: dayLabel(call.startedAt, now), calls: [call] });
  }
  return days.map(({ label, calls: list }) => ({ label, calls: list }));
}

function FolderHint({ call }: { call: CallRecord }) {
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

function CallRow({ call }: { call: CallRecord }) {
  const { navigation, library } = useApp();
  const first = otherAttendees(call)[0];
  const face = first ? initials(first.name || first.email || '') : '';
  return (
    <li className="recent__item">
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
    </li>
  );
}

/** Every saved call, newest first under day labels; each opens its page. */
export function RecentCalls() {
  const { library } = useApp();
  useStore(library);
  const days = callDays(library.calls, new Date());
  if (days.length === 0) return <p className="recent__none ui-secondary">Your notes show up here after each call.</p>;
  return (
    <div className="recent">
      {days.map((day) => (
        <section key={day.label} className="recent__day" aria-label={day.label}>
          <h2 className="recent__label">{day.label}</h2>
          <ul className="recent__list">
            {day.calls.map((call) => (
              <CallRow key={call.id} call={call} />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
