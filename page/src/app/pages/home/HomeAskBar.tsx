import { Button } from '../../../foundation/ui';
import { useApp } from '../../appReact';
import { ChatField } from '../chat/ChatField';

export const TODOS_QUESTION = 'List my open action items from recent calls';

/** The home page's ask bar: a question goes to the calls chat, which then shows. */
export function HomeAskBar() {
  const { callsChat, navigation } = useApp();
  const ask = (text: string) => {
    void callsChat.send(text);
    navigation.open({ kind: 'chat' });
  };
  return (
    <div className="home-ask">
      <ChatField label="Ask anything" streaming={false} onSend={ask} onStop={() => undefined} />
      <Button variant="ghost" icon="slash" onClick={() => ask(TODOS_QUESTION)}>
        List recent todos
      </Button>
    </div>
  );
}
