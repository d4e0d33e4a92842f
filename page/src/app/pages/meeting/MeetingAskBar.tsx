import { useRef, useState } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, focusLanding, IconButton } from '../../../foundation/ui';
import { chatStarters } from '../../../library/chat';
import { useApp } from '../../appReact';
import type { Meeting } from '../../navigator';
import { ChatField } from '../chat/ChatField';
import { ChatMessages } from '../chat/ChatMessages';

/**
 * The meeting's ask bar: its chat, opened by focusing the field and collapsed by Escape. The chat shows
 * above the field but follows it in the reading and Tab order, so Tab from the field reaches the starters.
 */
export function MeetingAskBar({ meeting }: { meeting: Meeting }) {
  const { navigation } = useApp();
  const chat = useStore(navigation.chat(meeting));
  const [open, setOpen] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const refocusing = useRef(false);
  const send = (text: string) => {
    setOpen(true);
    void chat.send(text, navigation.context(meeting));
  };
  // Collapsing keeps focus on (or hands it back to) the field that opened the bar, without opening it again.
  const collapse = () => {
    setOpen(false);
    if (document.activeElement === field.current) return;
    refocusing.current = true;
    field.current?.focus();
    refocusing.current = false;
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
      <div className="ask-bar__field" {...focusLanding}>
        <ChatField
          ref={field}
          label="Ask anything"
          streaming={chat.streaming}
          onSend={send}
          onStop={() => chat.stop()}
          onFocus={() => refocusing.current || setOpen(true)}
        />
      </div>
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
    </div>
  );
}
