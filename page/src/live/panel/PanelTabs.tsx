// The panel's lower half while recording: the live transcript, the running notes and the user's own
// notes, with the share of words the user spoke.
import { useId, useState } from 'react';
import { clockText } from '../../foundation/dates';
import { moveInTabList, RichText } from '../../foundation/ui';
import { useDraftText } from './draftText';
import type { PanelCommand, PanelLine, PanelSnapshot } from './panelState';
import { panelTexts as t } from './panelTexts';
import { TranscriptView } from './TranscriptView';

type Tab = 'transcript' | 'liveNotes' | 'myNotes';

const SHARE_MIN_WORDS = 40;
const SHARE_HIGH = 60;

/** The white space of `\s`, tested by code unit. */
const isSpace = (code: number): boolean =>
  (code >= 0x09 && code <= 0x0d) ||
  code === 0x20 ||
  code === 0xa0 ||
  code === 0x1680 ||
  (code >= 0x2000 && code <= 0x200a) ||
  code === 0x2028 ||
  code === 0x2029 ||
  code === 0x202f ||
  code === 0x205f ||
  code === 0x3000 ||
  code === 0xfeff;

/** Words split at white space, counted without building them: it runs over every line on each snapshot. */
function wordCount(text: string): number {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = isSpace(text.charCodeAt(i));
    if (!space && !inWord) count++;
    inWord = !space;
  }
  return count;
}

/** The user's share of the words spoken, in whole percent; none under 40 words in all. */
export function talkShare(lines: readonly PanelLine[]): number | undefined {
  let you = 0;
  let all = 0;
  for (const line of lines) {
    const count = wordCount(line.finalText) + wordCount(line.volatileText);
    all += count;
    if (line.speaker === 'you') you += count;
  }
  return all < SHARE_MIN_WORDS ? undefined : Math.round((you / all) * 100);
}

export function PanelTabs({ state, act }: { state: PanelSnapshot; act: (command: PanelCommand) => void }) {
  const [chosen, setChosen] = useState<Tab>('transcript');
  const tabs: { id: Tab; label: string }[] = [
    { id: 'transcript', label: 'Transcript' },
    ...(state.liveAssistant ? [{ id: 'liveNotes' as const, label: 'Live notes' }] : []),
    { id: 'myNotes', label: 'My notes' },
  ];
  // A Live notes tab left selected when the assistant is turned off shows the transcript.
  const tab: Tab = chosen === 'liveNotes' && !state.liveAssistant ? 'transcript' : chosen;
  const share = talkShare(state.lines);

  const ids = useId();
  const tabId = (id: Tab) => `${ids}-${id}`;

  return (
    <div className="panel-tabs">
      <div className="panel-tab-bar">
        <div
          role="tablist"
          aria-label="Call"
          onKeyDown={(event) => moveInTabList(event, (index) => setChosen(tabs[index]?.id ?? tab))}
        >
          {tabs.map((entry) => (
            <button
              type="button"
              role="tab"
              key={entry.id}
              id={tabId(entry.id)}
              data-tab={entry.id}
              aria-selected={entry.id === tab}
              tabIndex={entry.id === tab ? 0 : -1}
              className="panel-tab"
              onClick={() => setChosen(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </div>
        {share !== undefined && (
          <span className={share > SHARE_HIGH ? 'talk-share talk-share--high' : 'talk-share'} title={t.talkShare}>
            YOU {share}%
          </span>
        )}
      </div>
      {/* The transcript and the running notes hold no control to reach: the tab's body is a Tab stop of
          its own, so that it scrolls by keyboard. */}
      <div
        className="panel-body"
        data-keep-clicks=""
        role="tabpanel"
        aria-labelledby={tabId(tab)}
        tabIndex={tab === 'myNotes' ? undefined : 0}
      >
        {tab === 'transcript' && <TranscriptView state={state} scroller=".panel-body" />}
        {tab === 'liveNotes' && <LiveNotes state={state} />}
        {tab === 'myNotes' && <MyNotes state={state} act={act} />}
      </div>
    </div>
  );
}

function LiveNotes({ state }: { state: PanelSnapshot }) {
  if (state.liveNotes.trim() === '') return <p className="panel-quiet">{t.liveNotesEmpty}</p>;
  return (
    <div className="live-notes selectable">
      <RichText parts={[{ kind: 'text', text: state.liveNotes }]} numberOf={() => 0} />
      {state.liveNotesUpdatedAt !== undefined && (
        <p className="panel-quiet">Updated {clockText(new Date(state.liveNotesUpdatedAt))}</p>
      )}
    </div>
  );
}

function MyNotes({ state, act }: { state: PanelSnapshot; act: (command: PanelCommand) => void }) {
  const [notes, setNotes] = useDraftText(state.notes, (text) => act({ kind: 'setNotes', text }));
  return (
    <textarea
      className="my-notes"
      aria-label="My notes"
      placeholder={t.notesPlaceholder}
      value={notes}
      onChange={(event) => setNotes(event.target.value)}
    />
  );
}
