// The call page's interview strip: a failed session save with Retry, an unreadable session, or the
// way back into a saved session's interview window.
import { useEffect, useState } from 'react';
import { useStore } from '../foundation/hooks';
import { Button, ErrorLine } from '../foundation/ui';
import type { InterviewSession } from './interviewSession';
import { sessionTexts, type SessionSaver } from './sessionSaver';

type Loaded = { kind: 'loading' } | { kind: 'read'; session: InterviewSession | undefined } | { kind: 'failed' };

export function InterviewStrip({
  callId,
  sessions,
  live,
}: {
  callId: string;
  sessions: SessionSaver;
  /** Re-renders when a recording starts or a call is saved, which decides whether reopening is offered. */
  live: Parameters<typeof useStore>[0];
}) {
  useStore(sessions);
  useStore(live);
  const error = sessions.errors.get(callId);
  const [loaded, setLoaded] = useState<Loaded>({ kind: 'loading' });

  useEffect(() => {
    if (error !== undefined) return;
    let current = true;
    setLoaded({ kind: 'loading' });
    sessions.load(callId).then(
      (session) => current && setLoaded({ kind: 'read', session }),
      () => current && setLoaded({ kind: 'failed' }),
    );
    return () => {
      current = false;
    };
  }, [callId, error, sessions]);

  if (error !== undefined)
    return (
      <div className="interview-strip">
        <ErrorLine>{error}</ErrorLine>
        <Button onClick={() => void sessions.retry(callId).catch(() => undefined)}>{sessionTexts.retry}</Button>
      </div>
    );
  if (loaded.kind === 'failed') return <ErrorLine>{sessionTexts.readFailed}</ErrorLine>;
  if (loaded.kind !== 'read' || !loaded.session || loaded.session.tabs.length === 0 || !sessions.canReopen) return null;
  const session = loaded.session;
  return (
    <div className="interview-strip">
      <Button onClick={() => sessions.open(session)}>{sessionTexts.reopen}</Button>
    </div>
  );
}
