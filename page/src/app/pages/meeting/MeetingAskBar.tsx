import { useRef, useState } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, IconButton } from '../../../foundation/ui';
import { chatStarters } from '../../../library/chat';
import { useApp } from '../../appReact';
import type { Meeting } from '../../navigator';
import { ChatField } from '../chat/ChatField';
import { ChatMessages } from '../chat/ChatMessages';

/** The meeting's ask bar: its chat, opened by focusing the field and collapsed by Escape. */
export function MeetingAskBar({ meeting }: { meeting: Meeting }) {
  const { navigation } = useApp();
  const chat = useStore(navigation.chat(meeting));
  const [open, setOpen] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const send = (text: string) => {
    setOpen(true);
    void chat.send(text, navigation.context(meeting));
  };
  const collapse = () => {
    setOpen(false);
    field.current?.blur();
  };
  const hasMessages = chat.messages.length > 0;
  return (
    <div
      className={`ask-bar${open ? ' ask-bar--open' : ''}`}
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || !open) return;
        event.preventDefault();
        collapse();
      }}
    >
      {open && (
        <div className="ask-bar__panel">
          <div className="ask-bar__head">
            <h2 className="ask-bar__heading">{hasMessages ? "This meeting's chat" : 'Ask about this meeting'}</h2>
            {hasMessages && (
              <Button variant="ghost" onClick={() => chat.clear()}>
                Clear
              </Button>
            )}
            <IconButton icon="chevronDown" label="Collapse" onClick={collapse} />
          </div>
          {hasMessages ? (
            <ChatMessages thread={chat} className="ask-bar__messages" />
          ) : (
            <div className="ask-bar__starters">
              {chatStarters(navigation.phase(meeting)).map((starter) => (
                <Button key={starter} onClick={() => send(starter)}>
                  {starter}
                </Button>
              ))}
            </div>
          )}
        </div>
      )}
      <ChatField
        ref={field}
        label="Ask anything"
        streaming={chat.streaming}
        onSend={send}
        onStop={() => chat.stop()}
        onFocus={() => setOpen(true)}
      />
    </div>
  );
}
