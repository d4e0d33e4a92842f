import { useRef, useState } from 'react';
import { useStore } from '../foundation/hooks';
import { ServerApi, ServerError } from '../foundation/serverApi';
import { Button, Dialog, ErrorLine, TextArea } from '../foundation/ui';
import { useApp } from './appReact';
import { osLabel } from './osLabel';

export const FEEDBACK_LIMIT = 4000;
const VERSION_LIMIT = 40;

export type FeedbackSend = (token: string | undefined, fields: Record<string, unknown>) => Promise<unknown>;

export function feedbackError(failure: unknown): string {
  if (failure instanceof ServerError) {
    if (failure.status === 429) return "That's a lot of feedback at once. Wait a few minutes and try again.";
    if (failure.status === 400) return 'Messages can be up to 4,000 characters.';
    return failure.message;
  }
  return "Couldn't send it. Try again.";
}

/** "Share feedback": a message to the team, sent with the version and the system. */
export function FeedbackDialog({ onClose, send = ServerApi.feedback }: { onClose: () => void; send?: FeedbackSend }) {
  const { auth, appInfo } = useApp();
  useStore(auth);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const box = useRef<HTMLTextAreaElement>(null);
  const done = useRef<HTMLButtonElement>(null);
  const message = text.trim();

  const submit = async () => {
    if (message === '' || sending) return;
    setSending(true);
    setError(undefined);
    try {
      await send(auth.token, {
        message,
        appVersion: appInfo.versionLabel.slice(0, VERSION_LIMIT),
        os: osLabel(),
      });
      setSent(true);
      queueMicrotask(() => done.current?.focus());
    } catch (failure) {
      setError(feedbackError(failure));
    } finally {
      setSending(false);
    }
  };

  if (sent) {
    return (
      <Dialog
        title="Share feedback"
        onClose={onClose}
        initialFocus={done}
        footer={
          <Button ref={done} variant="primary" onClick={onClose}>
            Done
          </Button>
        }
      >
        <p role="status">Thanks. It went straight to the team building norvu.</p>
      </Dialog>
    );
  }

  return (
    <Dialog
      title="Share feedback"
      onClose={onClose}
      initialFocus={box}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={message === '' || sending} onClick={() => void submit()}>
            {sending ? 'Sending…' : 'Send'}
          </Button>
        </>
      }
    >
      <p className="ui-secondary feedback-hint" id="feedback-hint">
        What&apos;s working, what isn&apos;t, what you wish norvu did.
        {!auth.token && " You're signed out, so we won't be able to reply."}
      </p>
      <TextArea
        ref={box}
        aria-label="Feedback"
        aria-describedby="feedback-hint"
        className="feedback-box"
        value={text}
        onChange={setText}
        maxLength={FEEDBACK_LIMIT}
        rows={7}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            void submit();
          }
        }}
      />
      <ErrorLine>{error}</ErrorLine>
    </Dialog>
  );
}
