// The side panel: what the user looks at during a call. It renders a `PanelModel` (the main page's
// snapshots in the panel window, the stores themselves in the browser preview) and sends every
// action back as a command; the window's own look (pill, tab, chat input) is its only state.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { adapter as pageAdapter } from '../../foundation/adapter';
import type { Adapter } from '../../foundation/adapterTypes';
import { useClickThrough } from '../../foundation/clickThrough';
import { elapsedClock, timeRangeText, untilText } from '../../foundation/dates';
import { useStore, useTick } from '../../foundation/hooks';
import { ErrorLine, focusableIn, Icon, IconButton, useFocusRescue } from '../../foundation/ui';
import { useDraftText } from './draftText';
import type { PanelModel } from './panelModels';
import type { PanelCommand, PanelSnapshot } from './panelState';
import { PanelChat } from './PanelChat';
import { PanelTabs } from './PanelTabs';
import { panelTexts as t } from './panelTexts';
import { SayCard } from './SayCard';
import './panel.css';

export type PanelWindows = Pick<
  Adapter,
  'kind' | 'setClickThroughRegions' | 'setPanelFrosted' | 'setPanelPill' | 'hidePanel' | 'showMain' | 'copy'
>;

const MIN_FADED_OPACITY = 0.2;
/**
 * The least background kept behind solid text: the panel's palette (panel.css) reads at 4.5:1 on it
 * over a white desktop, so lower settings show no more of the desktop than this.
 */
export const MIN_TEXT_BACKING = 0.85;

/** How the panel is drawn: its background and, when text need not stay solid, the whole window's opacity. */
export function panelLook(state: Pick<PanelSnapshot, 'opacity' | 'keepTextSolid' | 'panelBackground'>): CSSProperties {
  const alpha = state.keepTextSolid ? Math.max(MIN_TEXT_BACKING, state.opacity) : 1;
  const look: CSSProperties = {
    background: `rgba(30, 30, 32, ${alpha})`,
    opacity: state.keepTextSolid ? 1 : Math.max(MIN_FADED_OPACITY, state.opacity),
  };
  if (state.panelBackground === 'frosted') look.backdropFilter = 'blur(30px)';
  return look;
}

interface PanelWindowProps {
  model: PanelModel;
  /** True in the panel window and the preview's frame. */
  standalone: boolean;
  windows?: PanelWindows;
}

export function PanelWindow({ model, standalone, windows = pageAdapter }: PanelWindowProps) {
  const { state } = useStore(model);
  const [frame, setFrame] = useState<HTMLDivElement | null>(null);
  const main = useRef<HTMLElement>(null);
  // A refinement or a new answer takes the card's buttons away, and a dismiss the card itself, when
  // the main page's next snapshot arrives: focus lands on the card, else on the first control left.
  useFocusRescue(frame, () => (main.current ? focusableIn(main.current)[0] : undefined));
  const act = (command: PanelCommand) => model.act(command);
  const [pill, setPill] = useState(false);
  // Shrinking to the pill and back hands focus across, so a keyboard user is never left on nothing.
  const [fromPill, setFromPill] = useState(false);

  // Clicks fall through the panel's frame except on its controls and the text marked data-keep-clicks
  // (the tab's body and the answer's text).
  useClickThrough(standalone && state.clickThrough && !pill, '.panel', windows);
  useEffect(() => {
    if (!standalone) return;
    void windows.setPanelFrosted(state.panelBackground === 'frosted').catch(() => undefined);
  }, [standalone, state.panelBackground, windows]);

  const showMain = () => void windows.showMain().catch(() => undefined);
  const openCall = (id: string) => {
    act({ kind: 'openCall', id });
    showMain();
  };
  const toPill = (on: boolean) => {
    setPill(on);
    setFromPill(!on);
    void windows.setPanelPill(on).catch(() => undefined);
  };

  if (pill) {
    return (
      <button
        type="button"
        className="panel-pill"
        title={t.pill}
        aria-label={t.pill}
        autoFocus
        onClick={() => toPill(false)}
      >
        <Icon name="waveform" size={18} />
        <span className={state.recording ? 'live-dot live-dot--on' : 'live-dot'} />
      </button>
    );
  }

  const listening = state.status.kind === 'listening';
  return (
    <div ref={setFrame} className="panel" style={panelLook(state)} data-testid="panel">
      <PanelHeader
        state={state}
        act={act}
        showMain={showMain}
        minimize={() => toPill(true)}
        focusMinimize={fromPill}
        close={() => void windows.hidePanel().catch(() => undefined)}
      />
      <main className="panel-main" ref={main}>
        <ErrorLine className="panel-copy-error">{state.copyError}</ErrorLine>
        {state.recording ? (
          <>
            {state.liveAssistant && listening && <BriefBar state={state} act={act} />}
            {state.liveAssistant && <SayCard state={state} act={act} copy={(text) => windows.copy(text)} />}
            {state.liveAssistant && state.nudge && <NudgeBar nudge={state.nudge} act={act} />}
            <PanelTabs state={state} act={act} />
            <ActionChips state={state} act={act} />
          </>
        ) : (
          <PanelIdle state={state} act={act} showMain={showMain} />
        )}
      </main>
      {state.liveAssistant && <PanelChat state={state} act={act} openCall={openCall} />}
    </div>
  );
}

function StatusChip({ status }: { status: PanelSnapshot['status'] }) {
  useTick(1000);
  const text =
    status.kind === 'listening'
      ? elapsedClock((Date.now() - (status.since ?? Date.now())) / 1000)
      : status.kind === 'preparing'
        ? 'STARTING'
        : status.kind === 'failed'
          ? 'ERROR'
          : 'IDLE';
  return <span className={`status-chip status-chip--${status.kind}`}>{text}</span>;
}

interface HeaderProps {
  state: PanelSnapshot;
  act: (command: PanelCommand) => void;
  showMain: () => void;
  minimize: () => void;
  /** Back from the pill: focus starts on the button that made it. */
  focusMinimize: boolean;
  close: () => void;
}

function PanelHeader({ state, act, showMain, minimize, focusMinimize, close }: HeaderProps) {
  const listening = state.status.kind === 'listening';
  return (
    <header className="panel-header" data-drag-region="">
      <span className={listening ? 'live-dot live-dot--on' : 'live-dot'} aria-hidden="true" />
      <h1 className="panel-title">{state.title}</h1>
      <StatusChip status={state.status} />
      <span className="panel-header-tools">
        <IconButton
          icon="external"
          label={t.openMeeting}
          onClick={() => {
            act({ kind: 'openMeeting' });
            showMain();
          }}
        />
        <IconButton
          icon={state.recording ? 'stop' : 'mic'}
          className={state.recording ? 'record-button record-button--on' : 'record-button'}
          label={state.recording ? t.stop : t.start}
          disabled={state.starting || state.unsavedCall}
          onClick={() => act({ kind: state.recording ? 'stop' : 'start' })}
        />
        <IconButton
          icon={state.pinned ? 'pinOff' : 'pin'}
          label={state.pinned ? t.unpin : t.pin}
          onClick={() => act({ kind: 'setPinned', pinned: !state.pinned })}
        />
        <IconButton icon="minus" label={t.minimize} autoFocus={focusMinimize} onClick={minimize} />
        <IconButton icon="x" label={t.close} onClick={close} />
      </span>
    </header>
  );
}

function BriefBar({ state, act }: { state: PanelSnapshot; act: (command: PanelCommand) => void }) {
  const [brief, setBrief] = useDraftText(state.brief, (text) => act({ kind: 'setBrief', text }));
  const [focused, setFocused] = useState(false);
  // The bar gives way to a suggestion, but never while the user is typing in it.
  if (state.suggestion.kind !== 'none' && !focused) return null;
  return (
    <div className="brief-bar">
      <input
        className="brief-input"
        aria-label="Brief"
        placeholder={t.briefPlaceholder}
        value={brief}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onChange={(event) => setBrief(event.target.value)}
      />
      {state.brief === '' && state.briefs.length > 0 && (
        <div className="brief-chips">
          {state.briefs.map((name) => (
            <button type="button" key={name} className="panel-chip" onClick={() => act({ kind: 'applyBrief', name })}>
              {name}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function NudgeBar({
  nudge,
  act,
}: {
  nudge: NonNullable<PanelSnapshot['nudge']>;
  act: (command: PanelCommand) => void;
}) {
  return (
    <div className={`nudge-bar nudge-bar--${nudge.kind}`} role="status">
      <Icon name={nudge.kind === 'longTurn' ? 'mic' : 'question'} size={14} />
      <span className="nudge-text">{nudge.message}</span>
      {nudge.kind === 'unanswered' && (
        <button type="button" className="panel-chip" onClick={() => act({ kind: 'answerNudge' })}>
          {t.answerIt}
        </button>
      )}
      <IconButton icon="x" label={t.dismissNudge} onClick={() => act({ kind: 'dismissNudge' })} />
    </div>
  );
}

function ActionChips({ state, act }: { state: PanelSnapshot; act: (command: PanelCommand) => void }) {
  if (!state.liveAssistant) {
    return (
      <p className="assistant-off">
        {t.assistantOff}
        <button type="button" className="panel-chip" onClick={() => act({ kind: 'setAssistant', on: true })}>
          {t.turnOn}
        </button>
      </p>
    );
  }
  return (
    <div className="action-chips">
      <select
        className="panel-chip persona-select"
        title={t.personaTitle}
        aria-label={t.personaTitle}
        value={state.personaName ?? ''}
        onChange={(event) => {
          const name = event.target.value;
          act(name === '' ? { kind: 'selectPersona' } : { kind: 'selectPersona', name });
        }}
      >
        <option value="">{t.noPersona}</option>
        {state.personas.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <IconButton icon="bookmark" label={t.bookmark} className="panel-chip" onClick={() => act({ kind: 'bookmark' })} />
      <button
        type="button"
        className="panel-chip panel-chip--accent"
        title={t.whatDoISayTitle}
        onClick={() => act({ kind: 'suggestNow' })}
      >
        {t.whatDoISay}
      </button>
      {state.prompts.map((prompt) => (
        <button
          type="button"
          key={prompt.title}
          className="panel-chip"
          title={prompt.text}
          onClick={() => act({ kind: 'ask', title: prompt.title, text: prompt.text })}
        >
          {prompt.title}
        </button>
      ))}
    </div>
  );
}

function PanelIdle({
  state,
  act,
  showMain,
}: {
  state: PanelSnapshot;
  act: (command: PanelCommand) => void;
  showMain: () => void;
}) {
  useTick(30_000);
  const failed = state.status.kind === 'failed' ? state.status.message : undefined;
  return (
    <div className="panel-idle">
      {failed && (
        <p className="panel-error" role="alert">
          {failed}
        </p>
      )}
      {state.unsavedCall ? (
        <>
          <h2>{t.notSaved}</h2>
          <p>{t.notSavedDetail}</p>
          <div className="panel-actions">
            <button
              type="button"
              className="ui-button ui-button--primary"
              disabled={state.savingCall}
              onClick={() => act({ kind: 'retrySave' })}
            >
              {state.savingCall ? t.saving : t.retrySave}
            </button>
            <button
              type="button"
              className="ui-button"
              onClick={() => {
                act({ kind: 'openMeeting' });
                showMain();
              }}
            >
              {t.reviewCall}
            </button>
          </div>
        </>
      ) : state.saved ? (
        <>
          <h2>{t.saved}</h2>
          {state.saved.writing ? (
            <p>{`norvu is writing the notes for ${state.saved.title}.`}</p>
          ) : state.saved.failure !== undefined ? (
            <>
              <p>{`norvu couldn't write the notes for ${state.saved.title}.`}</p>
              <p className="panel-error" role="alert">
                {state.saved.failure}
              </p>
            </>
          ) : (
            <p>{`The notes for ${state.saved.title} are ready.`}</p>
          )}
          <div className="panel-actions">
            <button
              type="button"
              className="ui-button ui-button--primary"
              onClick={() => {
                if (state.saved) act({ kind: 'openCall', id: state.saved.id });
                showMain();
              }}
            >
              {t.openNotes}
            </button>
          </div>
        </>
      ) : (
        <>
          <h2>{t.notRecording}</h2>
          <p>
            {state.autoListen ? t.autoListenOn : t.autoListenOff}
            {t.sides}
          </p>
          {state.next && (
            <button
              type="button"
              className="panel-next"
              onClick={() => {
                act({ kind: 'openNext' });
                showMain();
              }}
            >
              <span className="panel-next-title">{state.next.title}</span>
              <span className="panel-next-when">
                In {untilText(new Date(state.next.start), new Date())} ·{' '}
                {timeRangeText(new Date(state.next.start), new Date(state.next.end))}
              </span>
            </button>
          )}
        </>
      )}
    </div>
  );
}
