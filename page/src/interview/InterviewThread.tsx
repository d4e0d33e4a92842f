// The interview's thread pane: their questions and the answers to say, each with more on demand, what is
// being listened for, and the composer that asks (or answers what they just said).
import { useState, type KeyboardEvent } from 'react';
import { Button, ErrorLine } from '../foundation/ui';
import { answerParts } from './answerParts';
import type { InterviewCommand, InterviewSnapshot, WindowTab, WindowTurn } from './interviewWindowState';
import { interviewTexts as t } from './interviewWindowTexts';
import { simpleText } from './simpleText';

type Act = (command: InterviewCommand) => void;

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

export function ThreadPane({ state, tab, act }: { state: InterviewSnapshot; tab: WindowTab; act: Act }) {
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
