import { forwardRef, useState, type KeyboardEvent } from 'react';
import { IconButton, TextArea } from '../../../foundation/ui';

export interface ChatFieldProps {
  /** The field's placeholder and accessible name. */
  label: string;
  streaming: boolean;
  onSend: (text: string) => void;
  onStop: () => void;
  onFocus?: () => void;
  /** Escape in the field (the meeting's ask bar collapses). */
  onEscape?: () => void;
  /** A field that cannot ask yet, with the placeholder that says why. */
  disabledText?: string;
}

/** Enter sends, unless Shift is held or an input method is still composing the text. */
export function isSendKey(event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'nativeEvent'>): boolean {
  const composing = (event.nativeEvent as { isComposing?: boolean }).isComposing === true;
  return event.key === 'Enter' && !event.shiftKey && !composing;
}

/** A chat's question field with its stop button while an answer streams, else its send button. */
export const ChatField = forwardRef<HTMLTextAreaElement, ChatFieldProps>(function ChatField(
  { label, streaming, onSend, onStop, onFocus, onEscape, disabledText },
  ref,
) {
  const [text, setText] = useState('');
  const send = () => {
    if (text.trim() === '') return;
    onSend(text);
    setText('');
  };
  return (
    <div className="chat-field ui-field-frame">
      <TextArea
        ref={ref}
        grow
        maxHeight={160}
        className="chat-field__input"
        placeholder={disabledText ?? label}
        aria-label={label}
        disabled={disabledText !== undefined}
        value={text}
        onChange={setText}
        onFocus={onFocus}
        onKeyDown={(event) => {
          if (isSendKey(event)) {
            event.preventDefault();
            send();
          } else if (event.key === 'Escape' && onEscape) {
            event.preventDefault();
            onEscape();
          }
        }}
      />
      {streaming ? (
        <IconButton icon="stop" label="Stop" onClick={onStop} />
      ) : (
        text.trim() !== '' && <IconButton icon="arrowUp" label="Send" onClick={send} />
      )}
    </div>
  );
});
