import { useStore } from '../../../foundation/hooks';
import { Button, focusLanding } from '../../../foundation/ui';
import type { CallsChat } from '../../../library/chat';
import { useApp } from '../../appReact';
import { ChatField } from './ChatField';
import { ChatMessages } from './ChatMessages';

export const CHAT_STARTERS = [
  'What did I promise this week?',
  'Prep me for my next meeting',
  'Which prospects asked about pricing?',
  'List my open action items from recent calls',
] as const;

/** A calls chat with its field: the "Ask your calls" page, and a folder page's chat. */
export function CallsChatView({
  chat,
  title,
  line,
  starters,
  label,
}: {
  chat: CallsChat;
  title: string;
  line: string;
  starters: readonly string[];
  label: string;
}) {
  useStore(chat);
  const empty = chat.messages.length === 0;
  return (
    <div className="chat-page">
      {empty ? (
        <div className="chat-page__empty">
          <h1 className="ui-title">{title}</h1>
          <p className="ui-secondary">{line}</p>
          <div className="chat-page__starters">
            {starters.map((starter) => (
              <Button key={starter} onClick={() => void chat.send(starter)}>
                {starter}
              </Button>
            ))}
          </div>
        </div>
      ) : (
        <>
          <h1 className="ui-visually-hidden">{title}</h1>
          <div className="chat-page__toolbar">
            <Button variant="ghost" icon="plus" onClick={() => chat.clear()}>
              New chat
            </Button>
          </div>
          <ChatMessages thread={chat} className="chat-page__messages" />
        </>
      )}
      {/* A question asked or a chat cleared takes its button away: focus goes on to the field. */}
      <div className="chat-page__field" {...focusLanding}>
        <ChatField
          label={label}
          streaming={chat.streaming}
          onSend={(text) => void chat.send(text)}
          onStop={() => chat.stop()}
        />
      </div>
    </div>
  );
}

/** "Ask your calls": the calls chat over every saved call and the calendar. */
export function ChatPage() {
  const { callsChat } = useApp();
  return (
    <CallsChatView
      chat={callsChat}
      title="Ask your calls"
      line="norvu answers from your saved calls and your calendar, and cites the calls it used."
      starters={CHAT_STARTERS}
      label="Ask anything about your calls"
    />
  );
}
