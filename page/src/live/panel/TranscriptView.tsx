// The live transcript as the side panel shows it, also on the meeting page while a call records. A
// long call holds thousands of lines: only those near the view are drawn, the rest stand in as
// spacers of their measured (or estimated) height, so each update costs the same at any length.
import { useLayoutEffect, useRef, useState } from 'react';
import { useTick } from '../../foundation/hooks';
import { rowWindow } from '../../foundation/ui/rowWindow';
import type { PanelLine, PanelSnapshot } from './panelState';
import { panelTexts as t } from './panelTexts';
import './transcript.css';

const NO_AUDIO_AFTER_MS = 20_000;
const HINT_REFRESH_MS = 5_000;
/** The reader counts as at the end of the transcript within this many pixels. */
const AT_END_PX = 24;
/** Drawn beyond the view on each side, so that scrolling meets drawn lines. */
const MARGIN_PX = 800;
/** A line's height until it has been drawn once; and the view's before it has a size (no layout). */
const LINE_ESTIMATE_PX = 44;
const VIEW_ESTIMATE_PX = 600;

export interface TranscriptState {
  lines: readonly PanelLine[];
  themName?: string | undefined;
  heardThem: boolean;
  warning?: string | undefined;
  status: PanelSnapshot['status'];
}

interface TranscriptViewProps {
  state: TranscriptState;
  /** The scrolling element the view sits in, found as the nearest ancestor matching this selector. */
  scroller: string;
}

export function TranscriptView({ state, scroller }: TranscriptViewProps) {
  useTick(HINT_REFRESH_MS);
  const list = useRef<HTMLDivElement>(null);
  const rows = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  const heights = useRef(new Map<string, number>());
  const [view, setView] = useState({ top: 0, height: VIEW_ESTIMATE_PX });
  const [, remeasured] = useState(0);
  const { lines } = state;
  const since = state.status.kind === 'listening' ? state.status.since : undefined;
  const hint =
    state.warning ??
    (since !== undefined && !state.heardThem && Date.now() - since > NO_AUDIO_AFTER_MS ? t.noAudio : undefined);

  const known = heights.current;
  const estimate = averageOf(known) ?? LINE_ESTIMATE_PX;
  const drawn = rowWindow(
    lines.map((line) => known.get(line.id) ?? estimate),
    view.top,
    view.height,
    MARGIN_PX,
    atEnd.current,
  );

  useLayoutEffect(() => {
    // Drawn lines are measured; when that corrects an estimate the spacers are drawn again.
    let changed = false;
    for (const row of rows.current?.children ?? []) {
      const id = (row as HTMLElement).dataset.line;
      const height = (row as HTMLElement).offsetHeight;
      if (id === undefined || height === 0 || known.get(id) === height) continue;
      known.set(id, height);
      changed = true;
    }
    // New lines are followed only while the reader is at the end; scrolling up stays put.
    const element = list.current?.closest(scroller);
    if (element && atEnd.current) element.scrollTop = element.scrollHeight;
    if (changed) remeasured((n) => n + 1);
  });
  useLayoutEffect(() => {
    const element = list.current?.closest(scroller);
    if (!element) return undefined;
    // A key that scrolls up leaves the end at once, as the wheel does: a keyboard scroll glides, and its
    // first steps still lie near the end (where the page may also nudge it down as lines are measured).
    // Only coming back down to the end follows the lines again: once the glide has taken the view away
    // from the end, or after a key that scrolls down.
    let leftByKey = false;
    let mayReturn = false;
    let lastTop = element.scrollTop;
    const onKey = (event: Event) => {
      const { key, shiftKey } = event as KeyboardEvent;
      const down = key === 'ArrowDown' || key === 'PageDown' || key === 'End' || (key === ' ' && !shiftKey);
      if (down) mayReturn = true;
      const up = key === 'ArrowUp' || key === 'PageUp' || key === 'Home' || (key === ' ' && shiftKey);
      if (!up || element.scrollTop <= 0) return;
      leftByKey = true;
      mayReturn = false;
      atEnd.current = false;
    };
    const track = () => {
      const top = element.scrollTop;
      const nearEnd = element.scrollHeight - top - element.clientHeight <= AT_END_PX;
      if (leftByKey && !nearEnd) mayReturn = true;
      if (leftByKey && mayReturn && nearEnd && top > lastTop) leftByKey = false;
      lastTop = top;
      atEnd.current = nearEnd && !leftByKey;
      const offset = rows.current
        ? rows.current.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop
        : 0;
      setView({ top: element.scrollTop - offset, height: element.clientHeight || VIEW_ESTIMATE_PX });
    };
    track();
    element.addEventListener('scroll', track);
    element.addEventListener('keydown', onKey);
    return () => {
      element.removeEventListener('scroll', track);
      element.removeEventListener('keydown', onKey);
    };
  }, [scroller]);

  return (
    <div ref={list} className="transcript selectable">
      {hint && <p className="transcript-hint">{hint}</p>}
      {lines.length === 0 && <p className="transcript-empty">{state.heardThem ? t.listening : t.nothingHeard}</p>}
      <div ref={rows}>
        {drawn.before > 0 && <div style={{ height: drawn.before }} aria-hidden="true" />}
        {lines.slice(drawn.first, drawn.end).map((line, offset) => (
          <TranscriptLine
            key={line.id}
            line={line}
            newest={drawn.first + offset === lines.length - 1}
            themName={state.themName}
          />
        ))}
        {drawn.after > 0 && <div style={{ height: drawn.after }} aria-hidden="true" />}
      </div>
    </div>
  );
}

function TranscriptLine({
  line,
  newest,
  themName,
}: {
  line: PanelLine;
  newest: boolean;
  themName?: string | undefined;
}) {
  const marked = newest && line.speaker === 'them';
  return (
    <p
      data-line={line.id}
      className={`transcript-line transcript-line--${line.speaker}${marked ? ' transcript-line--newest' : ''}`}
    >
      <span className={`speaker${marked && line.isQuestion ? ' speaker--question' : ''}`}>
        {line.speaker === 'them' ? (themName ?? 'Them') : 'You'}
      </span>{' '}
      <span className="line-final">{line.finalText}</span>
      {line.volatileText !== '' && (
        <>
          {line.finalText !== '' && ' '}
          <span className="line-volatile">{line.volatileText}</span>
        </>
      )}
    </p>
  );
}

function averageOf(values: Map<string, number>): number | undefined {
  if (values.size === 0) return undefined;
  let sum = 0;
  for (const value of values.values()) sum += value;
  return sum / values.size;
}
