// The suggested answer: what to say, its history, copy and dismiss, the rest of the answer and its
// sources; below it the refinements of a complete answer.
import { useState } from 'react';
import { focusLanding, Icon, IconButton, ThinkingDots, useFlash } from '../../foundation/ui';
import type { PanelCommand, PanelSnapshot } from './panelState';
import { panelTexts as t } from './panelTexts';

const REFINEMENTS = ['Shorter', 'Simpler', 'More confident', 'Rephrase'] as const;

interface SayCardProps {
  state: PanelSnapshot;
  act: (command: PanelCommand) => void;
  /** Answers whether the clipboard took the text. */
  copy: (text: string) => Promise<boolean>;
}

export function SayCard({ state, act, copy }: SayCardProps) {
  const { suggestion } = state;
  // Expansion belongs to the SAY text it was opened on, so a new answer starts folded.
  const [expandedFor, setExpandedFor] = useState<string | undefined>(undefined);
  const [copied, flash] = useFlash();
  const [copyFailed, setCopyFailed] = useState(false);
  if (suggestion.kind === 'none') return null;

  const showing = suggestion.kind === 'showing' ? suggestion : undefined;
  const say = showing?.suggestion.say ?? '';
  const more = showing?.suggestion.more ?? '';
  const expanded = say !== '' && expandedFor === say;
  const complete = showing?.done === true;
  const label = suggestion.kind === 'thinking' ? t.thinking : suggestion.kind === 'failed' ? t.failed : t.say;
  const position = state.historyIndex !== undefined ? state.historyIndex + 1 : state.shownCount;

  const copyAnswer = async () => {
    const took = await copy(expanded && more !== '' ? `${say} ${more}` : say);
    setCopyFailed(!took);
    if (took) flash();
  };

  return (
    <>
      {/* Where focus lands when a refinement or a new answer takes the card's buttons away. */}
      <section
        className={`say-card say-card--${suggestion.kind}`}
        aria-label="Suggestion"
        tabIndex={-1}
        {...focusLanding}
      >
        <header className="say-card-head">
          <span className="say-label">{label}</span>
          {showing?.question && <span className="say-question">{showing.question}</span>}
          <span className="say-tools">
            {complete && state.shownCount > 1 && (
              <span className="say-history">
                <IconButton icon="chevronLeft" label={t.earlier} onClick={() => act({ kind: 'browse', step: -1 })} />
                <span className="say-position">
                  {position}/{state.shownCount}
                </span>
                <IconButton icon="chevronRight" label={t.later} onClick={() => act({ kind: 'browse', step: 1 })} />
              </span>
            )}
            {say !== '' && (
              <IconButton
                icon={copied && !copyFailed ? 'check' : 'copy'}
                label={copyFailed ? t.copyFailed : t.copy}
                onClick={() => void copyAnswer()}
              />
            )}
            <IconButton icon="x" label={t.dismiss} onClick={() => act({ kind: 'dismiss' })} />
          </span>
        </header>
        <div className="say-body">
          {suggestion.kind === 'thinking' && (
            <p className="say-thinking">
              <ThinkingDots />
              {suggestion.question && <span>{suggestion.question}</span>}
            </p>
          )}
          {suggestion.kind === 'failed' && (
            <p className="say-failed" role="alert">
              {suggestion.message}
            </p>
          )}
          {showing && (
            <div className="selectable" data-keep-clicks="">
              {say !== '' && <p className="say-text">{say}</p>}
              {expanded && more !== '' && <p className="say-more">{more}</p>}
              {showing.suggestion.code !== '' && <pre className="say-code">{showing.suggestion.code}</pre>}
              {showing.suggestion.notes.map((note, index) => (
                <p key={index} className="say-note">
                  {note}
                </p>
              ))}
              {(complete || showing.suggestion.sources.length > 0) && (
                <ul className="say-sources" aria-label="Sources">
                  {(showing.suggestion.sources.length > 0 ? showing.suggestion.sources : [t.generalKnowledge]).map(
                    (source) => (
                      <li key={source} className="source-chip">
                        <Icon name="file" size={11} />
                        {source}
                      </li>
                    ),
                  )}
                </ul>
              )}
            </div>
          )}
        </div>
      </section>
      {complete && say !== '' && (
        <div className="refine-row">
          {more !== '' && (
            <button
              type="button"
              className="panel-chip"
              title={expanded ? t.lessTitle : t.expandTitle}
              onClick={() => setExpandedFor(expanded ? undefined : say)}
            >
              {expanded ? t.less : t.expand}
            </button>
          )}
          {REFINEMENTS.map((refinement) => (
            <button
              type="button"
              key={refinement}
              className="panel-chip"
              onClick={() => act({ kind: 'refine', refinement })}
            >
              {refinement}
            </button>
          ))}
        </div>
      )}
    </>
  );
}
