// The interview pop-up: the copilot's tabs, with a code pane (InterviewCodePane.tsx: solution versions,
// tests, the tray) and a thread pane (InterviewThread.tsx: their questions and the answers to say) between
// the header and the footer drawn here. It renders an `InterviewModel` (the main page's snapshots in the
// interview window, the stores themselves in the browser preview) and sends every action back as a
// command; only the text being typed and the open sections are its own.
import { useState, type CSSProperties, type KeyboardEvent, type MouseEvent } from 'react';
import { adapter as pageAdapter } from '../foundation/adapter';
import type { Adapter } from '../foundation/adapterTypes';
import { useClickThrough } from '../foundation/clickThrough';
import { useStore } from '../foundation/hooks';
import { Button, focusableIn, Icon, moveInTabList, Select, useFocusRescue } from '../foundation/ui';
import { CodePane } from './InterviewCodePane';
import { ThreadPane } from './InterviewThread';
import { INTERVIEW_PERSONA } from './pageCopilot';
import type { InterviewModel } from './interviewWindowModels';
import type { InterviewCommand, InterviewSnapshot, WindowTab } from './interviewWindowState';
import { interviewTexts as t } from './interviewWindowTexts';
import './interviewWindow.css';

export type InterviewWindows = Pick<Adapter, 'kind' | 'setClickThroughRegions' | 'copy'>;

type Act = (command: InterviewCommand) => void;

const MIN_FADED_OPACITY = 0.2;
const CLICK_THROUGH = '.interview-code-body, .interview-turns';

/** With solid text only the background fades; otherwise the whole pop-up, never below 0.2. */
export function interviewLook(state: Pick<InterviewSnapshot, 'opacity' | 'keepTextSolid'>): CSSProperties {
  return state.keepTextSolid
    ? { background: `rgba(27, 27, 30, ${state.opacity})` }
    : { background: 'rgb(27, 27, 30)', opacity: Math.max(MIN_FADED_OPACITY, state.opacity) };
}

function plural(count: number, one: string): string {
  return `${count} ${one}${count === 1 ? '' : 's'}`;
}

interface InterviewWindowProps {
  model: InterviewModel;
  /** True in the interview window itself (click-through applies there only). */
  standalone: boolean;
  windows?: InterviewWindows;
}

export function InterviewWindow({ model, standalone, windows = pageAdapter }: InterviewWindowProps) {
  const { state } = useStore(model);
  const act: Act = (command) => model.act(command);
  useClickThrough(standalone && state.clickThrough, CLICK_THROUGH, windows);
  const [frame, setFrame] = useState<HTMLDivElement | null>(null);
  // A closed tab goes when the main page's next snapshot arrives: focus moves to the tab now selected.
  useFocusRescue(
    frame,
    () =>
      frame?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]') ??
      (frame ? focusableIn(frame)[0] : undefined),
  );
  const tab = state.tabs.find((each) => each.setup.id === state.selectedID) ?? state.tabs[0];
  return (
    <div ref={setFrame} className="interview" style={interviewLook(state)} data-testid="interview">
      <InterviewHeader state={state} selected={tab} act={act} />
      {tab && <PrepLine state={state} tab={tab} act={act} />}
      {tab && (
        <div className={tab.setup.kind === 'code' ? 'interview-content interview-content--code' : 'interview-content'}>
          {tab.setup.kind === 'code' && <CodePane state={state} tab={tab} act={act} windows={windows} />}
          <ThreadPane key={tab.setup.id} state={state} tab={tab} act={act} />
        </div>
      )}
      <InterviewFooter state={state} tab={tab} act={act} />
    </div>
  );
}

/**
 * The header with the copilot's tabs: one Tab stop on the selected tab, arrows, Home and End move and
 * select, Delete closes a tab that can close (as its "×" does by pointer).
 */
function InterviewHeader({ state, selected, act }: { state: InterviewSnapshot; selected?: WindowTab; act: Act }) {
  const kindCounts = new Map<string, number>();
  for (const tab of state.tabs) kindCounts.set(tab.setup.kind, (kindCounts.get(tab.setup.kind) ?? 0) + 1);
  const closable = (tab: WindowTab) => (kindCounts.get(tab.setup.kind) ?? 0) > 1;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const focused = state.tabs.find((tab) => `interview-tab-${tab.setup.id}` === (event.target as HTMLElement).id);
    if (event.key === 'Delete' && focused && closable(focused)) {
      event.preventDefault();
      act({ kind: 'removeTab', id: focused.setup.id });
      return;
    }
    moveInTabList(event, (index) => {
      const tab = state.tabs[index];
      if (tab) act({ kind: 'select', id: tab.setup.id });
    });
  };
  return (
    <header className="interview-header" data-drag-region="">
      <span className="interview-brand">{t.brand}</span>
      {state.active && (
        <div className="interview-tabs">
          <div className="interview-tablist" role="tablist" aria-label={t.tabsLabel} onKeyDown={onKeyDown}>
            {state.tabs.map((tab) => {
              const isSelected = tab.setup.id === selected?.setup.id;
              const close = (event: MouseEvent) => {
                event.stopPropagation();
                act({ kind: 'removeTab', id: tab.setup.id });
              };
              return (
                <button
                  type="button"
                  role="tab"
                  key={tab.setup.id}
                  id={`interview-tab-${tab.setup.id}`}
                  aria-selected={isSelected}
                  aria-keyshortcuts={closable(tab) ? 'Delete' : undefined}
                  tabIndex={isSelected ? 0 : -1}
                  className="interview-tab-button"
                  onClick={() => act({ kind: 'select', id: tab.setup.id })}
                >
                  {tab.setup.title}
                  {closable(tab) && (
                    <span
                      className="interview-tab-close"
                      aria-hidden="true"
                      title={`Close ${tab.setup.title}`}
                      onClick={close}
                    >
                      ×
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          {selected && (
            <button
              type="button"
              className="interview-icon-button"
              aria-label={t.addTab}
              title={t.addTab}
              onClick={() => act({ kind: 'addTab', id: selected.setup.id })}
            >
              <Icon name="plus" size={14} />
            </button>
          )}
        </div>
      )}
      <span className="interview-header-fill" />
      <button
        type="button"
        className="interview-icon-button"
        aria-label={t.close}
        title={t.close}
        onClick={() => act({ kind: 'close' })}
      >
        ×
      </button>
    </header>
  );
}

function PrepLine({ state, tab, act }: { state: InterviewSnapshot; tab: WindowTab; act: Act }) {
  if (tab.setup.kind === 'code') {
    return (
      <div className="interview-prep">
        <span>{t.codePrompt}</span>
        <span>{t.languageFromProfile}</span>
        <span>{`Repo · ${plural(state.repoCount, 'file')}`}</span>
        <Button size="small" variant="ghost" onClick={() => act({ kind: 'collect' })}>
          {t.collect}
        </Button>
      </div>
    );
  }
  if (tab.setup.kind === 'behavioral') {
    return (
      <div className="interview-prep">
        <span>{t.behavioralPrompt}</span>
        <span>{t.yourStories}</span>
      </div>
    );
  }
  return (
    <div className="interview-prep">
      <span>{t.chatAbout}</span>
    </div>
  );
}

function InterviewFooter({ state, tab, act }: { state: InterviewSnapshot; tab?: WindowTab; act: Act }) {
  const modeValue = state.active ? INTERVIEW_PERSONA : (state.personaName ?? '');
  const names =
    state.personas.includes(modeValue) || modeValue === '' ? state.personas : [...state.personas, modeValue];
  return (
    <footer className="interview-footer">
      <span className="interview-brand">{t.brand}</span>
      <button
        type="button"
        className="interview-toggle"
        aria-pressed={state.useScreen}
        onClick={() => act({ kind: 'screen', on: !state.useScreen })}
      >
        {`Screen ${state.useScreen ? 'on' : 'off'}`}
      </button>
      <button
        type="button"
        className="interview-toggle"
        aria-pressed={state.hidden}
        title={state.hiddenRefusal}
        onClick={() => act({ kind: 'hidden', on: !state.hidden })}
      >
        {state.hidden ? t.hidden : t.visible}
      </button>
      <Select
        aria-label={t.modes}
        title={t.modes}
        value={modeValue}
        onChange={(name) => act(name === '' ? { kind: 'mode' } : { kind: 'mode', name })}
        options={[{ value: '', label: t.noMode }, ...names.map((name) => ({ value: name, label: name }))]}
      />
      <span className="interview-header-fill" />
      <Button size="small" variant={state.recording ? 'danger' : 'secondary'} onClick={() => act({ kind: 'record' })}>
        {state.recording ? t.listeningStop : t.listen}
      </Button>
      {tab && (
        <Button size="small" variant="ghost" onClick={() => act({ kind: 'newChat', id: tab.setup.id })}>
          {t.newChat}
        </Button>
      )}
    </footer>
  );
}
