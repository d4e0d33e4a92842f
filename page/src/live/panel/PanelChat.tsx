// The chat about the panel's meeting: an input that grows with its text and opens the conversation.
import { useRef, useState, type KeyboardEvent } from 'react';
import { focusLanding, IconButton, RichText, ThinkingDots } from '../../foundation/ui';
import { citationParts } from '../../library/chat';
import type { PanelCommand, PanelSnapshot } from './panelState';
import { panelTexts as t } from './panelTexts';

const INPUT_MAX_PX = 120;

interface PanelChatProps {
  state: PanelSnapshot;
  act: (command: PanelCommand) => void;
  openCall: (id: string) => void;
}

/** A chat answer: its text with numbered citations, then (once whole) one button per cited call. */
function AnswerText({
  text,
  streaming,
  citations,
  titles,
  openCall,
}: {
  text: string;
  streaming: boolean;
  citations: readonly string[];
  titles: Readonly<Record<string, string>>;
  openCall: (id: string) => void;
}) {
  const parts = citationParts(text, streaming);
  const ids: string[] = [];
  for (const part of parts) if (part.kind === 'citation' && !ids.includes(part.id)) ids.push(part.id);
  return (
    <>
      <RichText parts={parts} numberOf={(id) => ids.indexOf(id) + 1} />
      {!streaming && citations.length > 0 && (
        <div className="panel-cited">
          {citations.map((id, index) => (
            <button type="button" key={id} className="panel-chip" onClick={() => openCall(id)}>
              <span className="panel-cited-number">{index + 1}</span>
              {titles[id] ?? id}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

/** The chat shows above its input but follows it in the reading and Tab order: Tab from the input reaches the starters. */
export function PanelChat({ state, act, openCall }: PanelChatProps) {
  const { chat } = state;
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);

  const grow = () => {
    const element = input.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${Math.min(element.scrollHeight, INPUT_MAX_PX)}px`;
  };
  const send = (question: string) => {
    if (question.trim() === '' || chat.streaming) return;
    act({ kind: 'chatSend', text: question });
    setText('');
    requestAnimationFrame(grow);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
      return;
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send(text);
    }
  };

  return (
    <div className={open ? 'panel-chat panel-chat--open' : 'panel-chat'}>
      <div className="panel-chat-bar" {...focusLanding}>
        <textarea
          ref={input}
          rows={1}
          className="panel-chat-input"
          aria-label={t.askAnything}
          placeholder={t.askAnything}
          value={text}
          onFocus={() => setOpen(true)}
          onChange={(event) => {
            setText(event.target.value);
            grow();
          }}
          onKeyDown={onKeyDown}
        />
        {chat.streaming ? (
          <IconButton icon="slash" label={t.stopChat} onClick={() => act({ kind: 'chatStop' })} />
        ) : (
          text.trim() !== '' && <IconButton icon="arrowUp" label={t.send} onClick={() => send(text)} />
        )}
      </div>
      {open && (
        <div className="panel-chat-area selectable" data-keep-clicks="">
          {chat.messages.length > 0 ? (
            <div className="panel-chat-head">
              <span>{t.chatTitle}</span>
              <button type="button" className="panel-link" onClick={() => act({ kind: 'chatClear' })}>
                {t.clear}
              </button>
            </div>
          ) : (
            <div className="panel-chat-starters">
              <span className="panel-chat-head">{t.chatEmpty}</span>
              {chat.starters.map((starter) => (
                <button type="button" key={starter} className="panel-chip" onClick={() => send(starter)}>
                  {starter}
                </button>
              ))}
            </div>
          )}
          {chat.messages.map((message) =>
            message.role === 'user' ? (
              <p key={message.id} className="chat-bubble">
                {message.text}
              </p>
            ) : message.error ? (
              <p key={message.id} className="chat-error" role="alert">
                {message.text}
              </p>
            ) : message.streaming && message.text === '' ? (
              <p key={message.id} className="chat-answer">
                <ThinkingDots />
              </p>
            ) : (
              <div key={message.id} className="chat-answer">
                <AnswerText
                  text={message.text}
                  streaming={message.streaming}
                  citations={message.citations}
                  titles={state.citedTitles}
                  openCall={openCall}
                />
                {message.failure && (
                  <p className="chat-error" role="alert">
                    {message.failure}
                  </p>
                )}
              </div>
            ),
          )}
        </div>
      )}
    </div>
  );
}
