import { useEffect, useState } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, focusLanding } from '../../../foundation/ui';
import { useApp } from '../../appReact';
import { ChatField } from './ChatField';
import { ChatMessages } from './ChatMessages';

/** The chat under a folder's page: a calls chat over the folder's calls only; it lives with the page. */
export function FolderChat({ folderID, name, empty }: { folderID: string; name: string; empty: boolean }) {
  const { folderChat } = useApp();
  const [chat] = useState(() => folderChat(folderID));
  useStore(chat);
  useEffect(() => () => chat.stop(), [chat]);
  return (
    // "Clear" takes its own button away: focus goes on to the chat's first control left, its field.
    <section className="folder-chat" aria-label={`Ask about the calls in ${name}`} {...focusLanding}>
      <div className="folder-chat__head">
        <h2 className="folder-chat__heading">{`Ask about the calls in ${name}`}</h2>
        {chat.messages.length > 0 && (
          <Button variant="ghost" onClick={() => chat.clear()}>
            Clear
          </Button>
        )}
      </div>
      {chat.messages.length > 0 && <ChatMessages thread={chat} className="folder-chat__messages" />}
      <ChatField
        label={`Ask anything about ${name}`}
        disabledText={empty ? 'Add calls to ask about them' : undefined}
        streaming={chat.streaming}
        onSend={(text) => void chat.send(text)}
        onStop={() => chat.stop()}
      />
    </section>
  );
}
