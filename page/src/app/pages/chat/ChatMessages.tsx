import { useEffect, useRef } from 'react';
import { useStore } from '../../../foundation/hooks';
import { ErrorLine, RichText, ThinkingDots } from '../../../foundation/ui';
import { type ChatMessage, type ChatThread, citationParts, searchedText } from '../../../library/chat';
import { useApp } from '../../appReact';

/** The distinct cited ids in the order they first show, so the first is 1. */
function citedIds(parts: ReturnType<typeof citationParts>): string[] {
  const ids: string[] = [];
  for (const part of parts) if (part.kind === 'citation' && !ids.includes(part.id)) ids.push(part.id);
  return ids;
}

function AssistantMessage({ message }: { message: ChatMessage }) {
  const { library, navigation } = useApp();
  if (message.error) return <ErrorLine className="chat__error">{message.text}</ErrorLine>;
  if (message.text === '' && message.streaming) return <ThinkingDots label="Writing the answer" />;
  const parts = citationParts(message.text, message.streaming);
  const ids = citedIds(parts);
  const numberOf = (id: string): number => ids.indexOf(id) + 1;
  const cited = message.streaming ? [] : message.citations;
  return (
    <div className="chat__answer">
      <RichText parts={parts} numberOf={numberOf} />
      {message.failure !== undefined && <ErrorLine className="chat__error">{message.failure}</ErrorLine>}
      {message.searched && <p className="chat__searched ui-secondary">{searchedText(message.searched)}</p>}
      {cited.length > 0 && (
        <div className="chat__sources">
          {cited.map((id, index) => (
            <button
              key={id}
              type="button"
              className="chat__source"
              onClick={() => navigation.open({ kind: 'meeting', meeting: { kind: 'call', id } })}
            >
              <span className="chat__source-number">{index + 1}</span>
              {library.call(id)?.title ?? id}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** A chat's messages, scrolled to the end on every change. */
export function ChatMessages({ thread, className }: { thread: ChatThread; className?: string }) {
  const { library } = useApp();
  useStore(thread);
  useStore(library);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const box = list.current;
    if (box) box.scrollTop = box.scrollHeight;
  });
  return (
    <div ref={list} className={`chat__messages ${className ?? ''}`} aria-live="polite">
      {thread.messages.map((message) =>
        message.role === 'user' ? (
          <p key={message.id} className="chat__user selectable">
            {message.text}
          </p>
        ) : (
          <AssistantMessage key={message.id} message={message} />
        ),
      )}
    </div>
  );
}
