import type { ReactNode } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, Card, ErrorLine, Icon, Keys } from '../../../foundation/ui';
import { useApp } from '../../appReact';
import { connectCalendar } from '../connectCalendar';

type Mark = 'done' | 'todo' | 'unknown';

const MARK_NAMES: Record<Mark, string> = { done: 'Done', todo: 'Not done', unknown: 'Not checked' };

function SetupRow({
  title,
  mark,
  detail,
  children,
}: {
  title: string;
  mark: Mark;
  detail: string;
  children?: ReactNode;
}) {
  return (
    <div className="setup__row">
      <span className={`setup__mark setup__mark--${mark}`} role="img" aria-label={MARK_NAMES[mark]}>
        {mark === 'done' && <Icon name="check" size={12} strokeWidth={3} />}
      </span>
      <div className="setup__text">
        <div className="setup__title">{title}</div>
        <div className="setup__detail">{detail}</div>
      </div>
      {children && <div className="setup__action">{children}</div>}
    </div>
  );
}

/** Whether the setup card shows: asked for by the address, signed out, or no call saved yet. */
export function showsSetup(search: string, signedIn: boolean, savedCalls: number): boolean {
  return new URLSearchParams(search).has('setup') || !signedIn || savedCalls === 0;
}

/** "Set up norvu": what a new user does once, each row with its state and its one action. */
export function SetupChecklist() {
  const { auth, calendar, adapter, navigation } = useApp();
  useStore(auth);
  useStore(calendar);
  const signedIn = auth.token !== undefined;
  const email = auth.me?.email;

  let accountDetail = 'Sign in with your browser. Suggestions, speech, and notes run through your norvu account.';
  if (signedIn) accountDetail = `Signed in${email ? ` as ${email}` : ''}.`;
  else if (auth.signingIn) accountDetail = 'Finish signing in in your browser.';

  let calendarDetail = "After you sign in, connect Google Calendar to see what's coming up.";
  if (calendar.connected) calendarDetail = 'Google Calendar, through your norvu sign-in.';
  else if (signedIn) calendarDetail = "Connect Google Calendar on your norvu account to see what's coming up.";

  return (
    <Card className="setup">
      <h2 className="setup__heading">Set up norvu</h2>
      <p className="setup__line">A few things, once.</p>
      <SetupRow title="norvu account" mark={signedIn ? 'done' : 'todo'} detail={accountDetail}>
        {!signedIn && <Button onClick={() => void auth.signIn()}>{auth.signingIn ? 'Open again' : 'Sign in'}</Button>}
      </SetupRow>
      <SetupRow
        title="Microphone"
        mark="unknown"
        detail="norvu listens to your default microphone. Your mic is your side of the call."
      >
        <Button onClick={() => void adapter.openURL('settings:sound').catch(() => undefined)}>Settings</Button>
      </SetupRow>
      <SetupRow
        title="Call audio"
        mark="unknown"
        detail="norvu hears the other side from your speakers or headset output. No setting needed."
      />
      <SetupRow title="Calendar" mark={calendar.connected ? 'done' : 'todo'} detail={calendarDetail}>
        {signedIn && !calendar.connected && (
          <Button onClick={() => void connectCalendar(calendar.connectUrl, adapter).catch(() => undefined)}>
            Connect
          </Button>
        )}
      </SetupRow>
      <SetupRow
        title="Knowledge (optional)"
        mark="unknown"
        detail="norvu already answers from general knowledge. Add your product, pricing, and instructions so it sounds like you."
      >
        <Button onClick={() => navigation.open({ kind: 'knowledge' })}>Edit</Button>
      </SetupRow>
      <div className="setup__start">
        <Button variant="primary" disabled={!signedIn} onClick={() => navigation.newNote()}>
          Start listening
          <Keys keys="Ctrl Shift L" />
        </Button>
        {!signedIn && <span className="ui-secondary">Sign in to start listening.</span>}
      </div>
      <ErrorLine>{auth.error}</ErrorLine>
    </Card>
  );
}
