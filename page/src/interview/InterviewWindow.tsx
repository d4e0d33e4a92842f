// The interview pop-up: the copilot's tabs with a code pane (solution versions, tests, the tray) and a
// thread pane (their questions and the answers to say). It renders an `InterviewModel` (the main
// page's snapshots in the interview window, the stores themselves in the browser preview) and sends
// every action back as a command; only the text being typed and the open sections are its own.
import { useEffect, useState, type CSSProperties, type KeyboardEvent, type MouseEvent } from 'react';
import { adapter as pageAdapter } from '../foundation/adapter';
import type { Adapter } from '../foundation/adapterTypes';
import { useClickThrough } from '../foundation/clickThrough';
import { useStore } from '../foundation/hooks';
import {
  Button,
  ErrorLine,
  focusableIn,
  Icon,
  moveInTabList,
  RichText,
  Select,
  useFocusRescue,
} from '../foundation/ui';
import { answerParts } from './answerParts';
import { isClarification } from './codeGuide';
import { codeForCopy } from './codeForCopy';
import { INTERVIEW_PERSONA } from './pageCopilot';
import type { InterviewModel } from './interviewWindowModels';
import type {
  InterviewCommand,
  InterviewSnapshot,
  WindowSolution,
  WindowTab,
  WindowTestState,
  WindowTurn,
} from './interviewWindowState';
import { interviewTexts as t } from './interviewWindowTexts';
import './interviewWindow.css';

export type InterviewWindows = Pick<Adapter, 'kind' | 'setClickThroughRegions' | 'copy'>;

type Act = (command: InterviewCommand) => void;

const MIN_FADED_OPACITY = 0.2;
const CLICK_THROUGH = '.interview-code-body, .interview-turns';
const noCitations = () => 0;

/** With solid text only the background fades; otherwise the whole pop-up, never below 0.2. */
export function interviewLook(state: Pick<InterviewSnapshot, 'opacity' | 'keepTextSolid'>): CSSProperties {
  return state.keepTextSolid
    ? { background: `rgba(27, 27, 30, ${state.opacity})` }
    : { background: 'rgb(27, 27, 30)', opacity: Math.max(MIN_FADED_OPACITY, state.opacity) };
}

function simpleText(text: string) {
  return <RichText parts={[{ kind: 'text', text }]} numberOf={noCitations} />;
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

function currentVersionOf(solution: WindowSolution | undefined) {
  if (!solution) return undefined;
  const index = solution.currentVersionIndex ?? solution.versions.length - 1;
  return { index, version: solution.versions[index] ?? solution.versions.at(-1) };
}

/** The last line of the output that holds anything. */
export function lastNonEmptyLine(output: string): string {
  return (
    output
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== '')
      .at(-1) ?? ''
  );
}

export function testStateText(tests: WindowTestState, repaired: boolean): string | undefined {
  switch (tests.kind) {
    case 'notRun':
      return undefined;
    case 'running':
      return t.testsRunning;
    case 'repairing':
      return t.testsRepairing;
    case 'passed':
      return repaired ? t.testsPassAfterFix : t.testsPass;
    case 'failed':
      return `Tests fail: ${lastNonEmptyLine(tests.output)}`;
    case 'unavailable':
      return tests.output;
  }
}

function CodePane({
  state,
  tab,
  act,
  windows,
}: {
  state: InterviewSnapshot;
  tab: WindowTab;
  act: Act;
  windows: Pick<Adapter, 'copy'>;
}) {
  const id = tab.setup.id;
  const solution = state.solutions[id];
  const current = currentVersionOf(solution);
  const version = current?.version;
  const guide = version?.guide;
  const generating = solution?.generating === true;
  const [copy, setCopy] = useState<'idle' | 'copied' | 'failed'>('idle');
  useEffect(() => setCopy('idle'), [id, current?.index]);
  const hasGuide =
    guide !== undefined &&
    (guide.sayFirst !== '' || guide.file !== '' || guide.walkthrough !== '' || guide.clarification);
  // The text goes to the clipboard from this window during the click, where the web view allows it.
  const copyFile = () => {
    if (!guide) return;
    void windows.copy(codeForCopy(guide.file)).then(
      (took) => setCopy(took ? 'copied' : 'failed'),
      () => setCopy('failed'),
    );
  };
  const tests = version ? testStateText(version.tests, version.repaired) : undefined;
  return (
    <section className="interview-code" aria-label={t.codeTitle}>
      <div className="interview-pane-head">
        <h2>{t.codeTitle}</h2>
        <Button size="small" onClick={() => act({ kind: 'addScreen' })}>
          {t.addScreen}
        </Button>
        {generating ? (
          <Button size="small" onClick={() => act({ kind: 'stop', id })}>
            {t.stop}
          </Button>
        ) : (
          <Button size="small" variant="primary" onClick={() => act({ kind: 'solve', id })}>
            {t.solve}
          </Button>
        )}
      </div>
      {state.pendingDetail?.tab === id && (
        <div className="interview-detail">
          <span>{`New detail: ${state.pendingDetail.text}`}</span>
          <Button size="small" onClick={() => act({ kind: 'redo' })}>
            {t.redo}
          </Button>
          <Button size="small" variant="ghost" onClick={() => act({ kind: 'keepVersion' })}>
            {t.keepVersion}
          </Button>
        </div>
      )}
      {state.tray.length > 0 && (
        <div className="interview-tray">
          {state.tray.map((shot, index) => (
            <Button key={shot.id} size="small" variant="ghost" onClick={() => act({ kind: 'removeShot', id: shot.id })}>
              {`Screen ${index + 1} ×`}
            </Button>
          ))}
        </div>
      )}
      {state.trayNote !== undefined && <p className="interview-note">{state.trayNote}</p>}
      <div className="interview-code-body">
        {!hasGuide || !guide || !solution || !current ? (
          <div className="interview-empty">
            <p className="interview-empty-title">{t.noSolution}</p>
            <p>{t.noSolutionHint}</p>
          </div>
        ) : (
          <>
            {guide.sayFirst !== '' && (
              <div className="interview-say-first">
                <span className="interview-label">{t.sayFirst}</span>
                <p className="selectable">{guide.sayFirst}</p>
              </div>
            )}
            {guide.changes !== '' && (
              <div className="interview-changes">
                <span className="interview-label">{t.whatChanged}</span>
                {simpleText(guide.changes)}
              </div>
            )}
            <div className="interview-toolbar" role="toolbar" aria-label={t.versionsLabel}>
              {solution.versions.map((_, index) => (
                <button
                  key={index}
                  type="button"
                  className="interview-version"
                  aria-pressed={index === current.index}
                  onClick={() => act({ kind: 'version', id, index })}
                >
                  {`v${index + 1}`}
                </button>
              ))}
              <Button size="small" variant="ghost" onClick={() => act({ kind: 'walkthrough', id })}>
                {solution.showsWalkthrough ? guide.fileName || t.solutionName : t.walkthrough}
              </Button>
              <Button size="small" variant="ghost" disabled={guide.file === ''} onClick={copyFile}>
                {copy === 'copied' ? t.copied : t.copy}
              </Button>
            </div>
            {copy === 'failed' && <ErrorLine>{t.copyFailed}</ErrorLine>}
            {isClarification(guide) ? (
              <p className="interview-note">{t.clarification}</p>
            ) : solution.showsWalkthrough ? (
              guide.walkthrough !== '' ? (
                simpleText(guide.walkthrough)
              ) : (
                <p className="interview-note">{t.writingWalkthrough}</p>
              )
            ) : guide.file !== '' ? (
              <pre className="interview-file selectable">{guide.file}</pre>
            ) : generating ? (
              <p className="interview-note">{t.writingSolution}</p>
            ) : null}
            {guide.script !== '' && (
              <details className="interview-script">
                <summary>{t.wordForWord}</summary>
                <p className="selectable">{guide.script}</p>
              </details>
            )}
          </>
        )}
        {tests !== undefined && (
          <p className={`interview-tests interview-tests--${version?.tests.kind ?? 'notRun'}`} role="status">
            {tests}
          </p>
        )}
        {solution?.error !== undefined && (
          <div className="interview-error">
            <ErrorLine>{solution.error}</ErrorLine>
            <Button size="small" onClick={() => act({ kind: 'retryCode', id })}>
              {t.tryAgain}
            </Button>
          </div>
        )}
      </div>
    </section>
  );
}

function TurnView({ turn, tabID, act }: { turn: WindowTurn; tabID: string; act: Act }) {
  const [open, setOpen] = useState(false);
  const parts = answerParts(turn.reply.answer);
  const hasMore = parts.support.length > 0 || parts.detail !== '' || parts.legacyScripts.length > 0;
  const retry = () => act({ kind: 'retry', id: tabID, turn: turn.id });
  return (
    <li className="interview-turn">
      {(parts.lead !== '' || parts.continuation !== '') && (
        <div className="interview-say">
          <span className="interview-label">{t.say}</span>
          <p className="interview-lead selectable">{parts.lead}</p>
          {parts.continuation !== '' && <p className="selectable">{parts.continuation}</p>}
        </div>
      )}
      {hasMore && (
        <>
          <button
            type="button"
            className="interview-more"
            aria-expanded={open}
            title={t.moreTitle}
            onClick={() => setOpen(!open)}
          >
            {open ? t.showLess : t.showMore}
          </button>
          {open && (
            <div className="interview-support">
              {parts.support.length > 0 && (
                <ul>
                  {parts.support.map((point, index) => (
                    <li key={index}>{point}</li>
                  ))}
                </ul>
              )}
              {parts.detail !== '' && simpleText(parts.detail)}
              {parts.legacyScripts.map((script, index) => (
                <p key={index} className="selectable">
                  {script}
                </p>
              ))}
            </div>
          )}
        </>
      )}
      {turn.state.kind === 'streaming' && <p className="interview-note">{t.writing}</p>}
      {turn.state.kind === 'cancelled' && <p className="interview-note">{t.stopped}</p>}
      {turn.state.kind === 'failed' && (
        <div className="interview-error">
          <ErrorLine>{turn.state.message}</ErrorLine>
          <Button size="small" onClick={retry}>
            {t.tryAgain}
          </Button>
        </div>
      )}
      {turn.state.kind === 'incomplete' && (
        <div className="interview-error">
          <span role="alert">{`Missing ${turn.state.missing.join(' and ')}. `}</span>
          <Button size="small" onClick={retry}>
            {t.tryAgain}
          </Button>
        </div>
      )}
      <details className="interview-question">
        <summary>{t.question}</summary>
        <p className="selectable">
          {turn.question}
          {turn.withScreen ? ' · Screen' : ''}
        </p>
      </details>
    </li>
  );
}

function ThreadPane({ state, tab, act }: { state: InterviewSnapshot; tab: WindowTab; act: Act }) {
  const id = tab.setup.id;
  const code = tab.setup.kind === 'code';
  const [text, setText] = useState('');
  const listening = state.listening?.tab === id ? state.listening : undefined;
  const send = () => {
    const question = text.trim();
    if (question === '') return;
    act({ kind: 'ask', id, text: question });
    setText('');
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };
  return (
    <section className="interview-thread" aria-label={code ? t.theirQuestions : tab.setup.title}>
      <h2>{code ? t.theirQuestions : tab.setup.title}</h2>
      <div className="interview-turns">
        {tab.turns.length === 0 ? (
          <p className="interview-empty">{code ? t.noQuestionsCode : t.noQuestions}</p>
        ) : (
          <ol className="interview-turn-list">
            {tab.turns.map((turn) => (
              <TurnView key={turn.id} turn={turn} tabID={id} act={act} />
            ))}
          </ol>
        )}
        {listening && (
          <p className="interview-listening" role="status">
            {t.listeningFor}
            {listening.words}
          </p>
        )}
      </div>
      <div className="interview-composer">
        {state.theySaid !== undefined && (
          <div className="interview-they-said">
            <span className="interview-label">{t.theySaid}</span>
            <p className="selectable">{state.theySaid}</p>
            <Button size="small" variant="ghost" onClick={() => setText(`Answer this: "${state.theySaid ?? ''}"`)}>
              {t.answerThis}
            </Button>
          </div>
        )}
        <textarea
          className="ui-field interview-input"
          aria-label={t.askLabel}
          placeholder={code ? t.askPlaceholderCode : t.askPlaceholder}
          value={text}
          rows={2}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="interview-composer-actions">
          <Button size="small" variant="ghost" onClick={() => act({ kind: 'listen', id })}>
            {listening ? t.stopListening : t.answerNext}
          </Button>
          <Button size="small" variant="primary" disabled={text.trim() === ''} onClick={send}>
            {t.send}
          </Button>
        </div>
      </div>
    </section>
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
