// The settings' rows that rebind the interview shortcuts: click a binding, press the new keys.
import { useEffect, useState } from 'react';
import { useStore } from '../foundation/hooks';
import {
  defaultInterviewShortcuts,
  shortcutFromKeyEvent,
  shortcutLabel,
  type ShortcutStore,
} from '../foundation/shortcuts';
import { Button, ErrorLine, Row } from '../foundation/ui';

export const shortcutTexts = {
  taken: 'Another app or shortcut uses these keys. Pick others.',
  waiting: 'Press new keys…',
  note: 'Click a shortcut and press new keys. Delete turns it off; Esc cancels.',
  restore: 'Restore interview shortcuts',
} as const;

type Shortcuts = Pick<ShortcutStore, 'bindings' | 'taken' | 'error' | 'suspend' | 'resume' | 'set' | 'reset'> &
  Parameters<typeof useStore>[0];

type Action = (typeof defaultInterviewShortcuts)[number]['action'];

export function InterviewShortcutRows({ shortcuts }: { shortcuts: Shortcuts }) {
  useStore(shortcuts);
  const [waiting, setWaiting] = useState<Action>();

  useEffect(() => {
    if (waiting === undefined) return;
    let done = false;
    const finish = (after: () => Promise<void>) => {
      done = true;
      setWaiting(undefined);
      void after();
    };
    // Caught before anything else on the page, so no other handler sees the keys being bound.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') return finish(() => shortcuts.resume());
      if (event.key === 'Delete' || event.key === 'Backspace') return finish(() => shortcuts.set(waiting, null));
      const key = shortcutFromKeyEvent(event);
      if (key !== undefined) finish(() => shortcuts.set(waiting, key));
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      // Leaving the wait any other way (the view goes away) gives the shortcuts back.
      if (!done) void shortcuts.resume();
    };
  }, [waiting, shortcuts]);

  const start = (action: Action) => {
    setWaiting(action);
    void shortcuts.suspend();
  };

  return (
    <>
      {defaultInterviewShortcuts.map(({ action, title }) => {
        const label = shortcutLabel(shortcuts.bindings[action]);
        return (
          <Row key={action} title={title} detail={shortcuts.taken.includes(action) ? shortcutTexts.taken : undefined}>
            {/* The button waiting for keys stays enabled, so that focus stays on it while it waits and after. */}
            <Button
              size="small"
              aria-label={waiting === action ? shortcutTexts.waiting : `${title}: ${label}`}
              disabled={waiting !== undefined && waiting !== action}
              onClick={() => waiting === undefined && start(action)}
            >
              {waiting === action ? shortcutTexts.waiting : label}
            </Button>
          </Row>
        );
      })}
      <p className="settings__text">{shortcutTexts.note}</p>
      <div className="settings__actions">
        <ErrorLine>{shortcuts.error}</ErrorLine>
        <Button size="small" disabled={waiting !== undefined} onClick={() => void shortcuts.reset()}>
          {shortcutTexts.restore}
        </Button>
      </div>
    </>
  );
}
