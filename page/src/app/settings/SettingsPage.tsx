import { useEffect, useState } from 'react';
import { useStore, useTick } from '../../foundation/hooks';
import { errorText } from '../../foundation/errorText';
import { isEnterKey } from '../../foundation/keys';
import type { MicrophonePermission } from '../../foundation/records';
import { defaultServer, serverBase } from '../../foundation/serverBase';
import { openServerLink } from '../../foundation/serverLinks';
import { defaultMeetingDisclosure } from '../../foundation/prefs';
import {
  Button,
  ErrorLine,
  Keys,
  PageFrame,
  Row,
  Section,
  Select,
  Switch,
  TextArea,
  TextField,
} from '../../foundation/ui';
import { useApp } from '../appReact';
import { useCopy, COPY_FAILED } from '../CopyButton';
import { restartOnboarding } from '../onboarding/progress';
import { LanguageSection, TranscriptionLanguage } from './LanguageSection';
import {
  BackupStatus,
  InterviewSettings,
  InterviewShortcutsEditor,
  ListeningRulesSection,
  UpdatesSection,
} from './slots';

type FlagKey = 'webSearch' | 'liveAssistant' | 'respondToEverything' | 'autoListen' | 'meetingReminder';

function PrefSwitch({ pref, label }: { pref: FlagKey; label: string }) {
  const { prefs } = useApp();
  useStore(prefs);
  return <Switch checked={Boolean(prefs.prefs[pref])} onChange={(on) => prefs.set(pref, on)} label={label} />;
}

function AccountSection() {
  const { auth } = useApp();
  useStore(auth);
  const [pasted, setPasted] = useState('');
  if (auth.token) {
    const me = auth.me;
    const title = me?.name || me?.email || 'Signed in';
    const detail = me?.email ?? auth.error ?? 'Loading your account…';
    return (
      <Section title="Account" after={<ErrorLine className="settings__after">{auth.error}</ErrorLine>}>
        <Row title={title} detail={detail}>
          <Button onClick={() => void auth.signOut()}>Sign out</Button>
        </Row>
      </Section>
    );
  }
  return (
    <Section title="Account" after={<ErrorLine className="settings__after">{auth.error}</ErrorLine>}>
      <Row
        title="Sign in to norvu"
        detail={
          auth.signingIn
            ? "Finish signing in in your browser. norvu opens again when you're done."
            : 'norvu opens your browser to sign in. Your password never touches this app.'
        }
      >
        <Button variant="primary" onClick={() => void auth.signIn()}>
          {auth.signingIn ? 'Open again' : 'Sign in'}
        </Button>
      </Row>
      <Row title="Paste a token" detail="If the browser couldn't open norvu, copy the token from the sign-in page.">
        <TextField
          aria-label="Token"
          width={200}
          placeholder="nrv_…"
          value={pasted}
          onChange={setPasted}
          onKeyDown={(event) => {
            if (isEnterKey(event) && pasted.trim() !== '') {
              void auth.usePastedToken(pasted);
              setPasted('');
            }
          }}
        />
        <Button
          disabled={pasted.trim() === ''}
          onClick={() => {
            void auth.usePastedToken(pasted);
            setPasted('');
          }}
        >
          Use
        </Button>
      </Row>
    </Section>
  );
}

const profileRows: [string, 'profileName' | 'profileRole' | 'profileCompany' | 'profileCompanyAbout'][] = [
  ['Name', 'profileName'],
  ['Role', 'profileRole'],
  ['Company', 'profileCompany'],
  ['What the company does', 'profileCompanyAbout'],
];

function ProfileSection() {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <Section title="Profile" footer="Used to tailor suggestions and notes to you.">
      {profileRows.map(([title, key]) => (
        <Row key={key} title={title}>
          <TextField
            aria-label={title}
            width={260}
            value={prefs.prefs[key]}
            onChange={(text) => prefs.set(key, text)}
          />
        </Row>
      ))}
    </Section>
  );
}

const permissionText: Record<MicrophonePermission | 'failed', string> = {
  allowed: 'Allowed',
  denied: 'Not allowed',
  unknown: 'Could not determine',
  failed: 'Could not determine',
};

function PermissionsSection() {
  const { adapter } = useApp();
  const [permission, setPermission] = useState<MicrophonePermission | 'failed' | undefined>();
  useEffect(() => {
    let live = true;
    const read = () =>
      adapter.microphonePermission().then(
        (answer) => live && setPermission(answer),
        () => live && setPermission('failed'),
      );
    void read();
    window.addEventListener('focus', read);
    return () => {
      live = false;
      window.removeEventListener('focus', read);
    };
  }, [adapter]);
  return (
    <Section title="Permissions">
      <Row title="Microphone" detail={permission === undefined ? undefined : permissionText[permission]}>
        <Button onClick={() => void adapter.openURL('settings:sound').catch(() => undefined)}>
          Open microphone settings
        </Button>
      </Row>
    </Section>
  );
}

function DisclosureSection() {
  const { prefs } = useApp();
  useStore(prefs);
  const { copied, failed, copy, clear } = useCopy();
  const text = prefs.prefs.meetingDisclosure;
  return (
    <Section
      title="Meeting disclosure"
      footer="Review and adapt this message before a meeting. Copying puts it on your clipboard; norvu does not post it to meeting chat or confirm participants' permission."
    >
      <div className="ui-row ui-row--stacked">
        <p className="ui-row__detail">Let participants know how you plan to use norvu before listening.</p>
        <TextArea
          aria-label="Meeting disclosure message"
          className="settings__disclosure"
          value={text}
          onChange={(next) => {
            clear();
            prefs.set('meetingDisclosure', next);
          }}
        />
        <div className="settings__disclosure-actions">
          <Button
            variant="ghost"
            onClick={() => {
              clear();
              prefs.set('meetingDisclosure', defaultMeetingDisclosure);
            }}
          >
            Reset message
          </Button>
          <span className="settings__status" role="status">
            {copied ? 'Copied' : ''}
          </span>
          <Button icon="copy" disabled={text.trim() === ''} onClick={() => void copy(text.trim())}>
            Copy message
          </Button>
        </div>
        {failed && <ErrorLine>{COPY_FAILED}</ErrorLine>}
      </div>
    </Section>
  );
}

function SuggestionsSection() {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <Section
      title="Suggestions"
      footer="Suggestions, speech, and notes go through your norvu account. norvu never keeps your audio."
    >
      <Row
        title="Model"
        detail="Answers using personal background or factual sources use Smarter. Your choice applies to hypothetical answers without personal facts."
      >
        <Select
          aria-label="Model"
          value={prefs.prefs.model}
          onChange={(value) => prefs.set('model', value)}
          options={[
            { value: 'gemini-flash-lite-latest', label: 'Fastest' },
            { value: 'gemini-flash-latest', label: 'Smarter' },
          ]}
        />
      </Row>
      <Row
        title="Look things up on the web"
        detail="For questions about the news, other companies, or anything recent. Adds a second or two."
      >
        <PrefSwitch pref="webSearch" label="Look things up on the web" />
      </Row>
    </Section>
  );
}

function CalendarSection() {
  const { calendar, auth, adapter } = useApp();
  useStore(calendar);
  useStore(auth);
  const connect = async () => {
    const url = calendar.connectUrl;
    if (!url || !(await openServerLink(url, adapter.openURL)))
      await adapter.openURL(`${serverBase()}/account#calendar`);
  };
  return (
    <Section
      title="Calendar"
      footer="norvu only reads your calendar, to show what's coming up, name calls, and know who's on them."
    >
      {calendar.connected ? (
        <Row title="Google Calendar" detail="Connected through your norvu sign-in.">
          <Button icon="refresh" onClick={() => void calendar.refresh()}>
            Refresh
          </Button>
        </Row>
      ) : (
        <Row title="Google Calendar" detail="Grant calendar access on your norvu account.">
          <Button disabled={!auth.token} onClick={() => void connect().catch(() => undefined)}>
            Connect
          </Button>
        </Row>
      )}
    </Section>
  );
}

/** Start at log-in: the switch waits for the shell, and a refusal puts it back and says why. */
function OpenAtLoginSwitch() {
  const { prefs, adapter } = useApp();
  useStore(prefs);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const change = async (on: boolean) => {
    const before = prefs.prefs.openAtLogin;
    setBusy(true);
    setError(undefined);
    prefs.set('openAtLogin', on);
    try {
      await adapter.setOpenAtLogin(on);
    } catch (failure) {
      prefs.set('openAtLogin', before);
      setError(`Couldn't change start at login: ${errorText(failure)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Switch
        checked={prefs.prefs.openAtLogin}
        disabled={busy}
        onChange={(on) => void change(on)}
        label="Open at login"
      />
      {error && <ErrorLine className="settings__row-error">{error}</ErrorLine>}
    </>
  );
}

function CaptureSwitch() {
  const { prefs, captureProtection } = useApp();
  useStore(prefs);
  useStore(captureProtection);
  const refused = captureProtection.error;
  return (
    <Switch
      checked={refused === undefined && prefs.prefs.hideFromCapture}
      disabled={refused !== undefined}
      onChange={(on) => prefs.set('hideFromCapture', on)}
      label="Hide from screen sharing"
    />
  );
}

function CaptureDetail() {
  const { captureProtection } = useApp();
  useStore(captureProtection);
  return (
    <>
      The side panel is left out of screenshots, recordings, and shared screens.
      {captureProtection.error && <ErrorLine>{captureProtection.error}</ErrorLine>}
    </>
  );
}

function OpacitySlider() {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <input
      type="range"
      className="settings__slider"
      aria-label="Side panel opacity"
      min={0}
      max={1}
      step={0.02}
      value={prefs.prefs.panelOpacity}
      onChange={(event) => prefs.set('panelOpacity', Number(event.target.value))}
    />
  );
}

const globalShortcuts: [string, string][] = [
  ['What do I say?', 'Ctrl Space'],
  ['Start or stop recording', 'Ctrl Shift L'],
  ['Show or hide the side panel', 'Ctrl Shift \\'],
  ['Bookmark this moment', 'Ctrl Alt B'],
];

function ServerField() {
  const { prefs } = useApp();
  const [text, setText] = useState(prefs.prefs.serverURL ?? '');
  const save = () => {
    const trimmed = text.trim();
    prefs.set('serverURL', trimmed === '' ? undefined : trimmed);
  };
  // Saved when the field is left, and on Enter, which a user presses after typing an address.
  return (
    <TextField
      aria-label="Server"
      width={220}
      placeholder={defaultServer}
      value={text}
      onChange={setText}
      onBlur={save}
      onKeyDown={(event) => {
        if (isEnterKey(event)) save();
      }}
    />
  );
}

function YourDataSection() {
  const { auth } = useApp();
  useStore(auth);
  return (
    <Section
      title="Your data"
      footer="Calls, notes, and knowledge are saved on this PC and kept in your norvu account, so a lost computer loses nothing. Audio is never kept."
    >
      {auth.token ? (
        <BackupStatus />
      ) : (
        <Row title="Backup" detail="Sign in to back up your calls and notes to your norvu account." />
      )}
    </Section>
  );
}

/** The Settings page: every user choice, each applied as it changes. */
export function SettingsPage() {
  const { appInfo, calendar, auth, prefs } = useApp();
  useTick(30_000);
  useStore(appInfo);
  useStore(calendar);
  useStore(auth);
  useStore(prefs);
  const callsFolder = appInfo.folderText('calls');
  return (
    <PageFrame title="Settings" narrow>
      <Section>
        <Row title="Soundcheck" detail="Run setup again.">
          <Button onClick={restartOnboarding}>Rerun setup</Button>
        </Row>
      </Section>
      <AccountSection />
      <ProfileSection />
      <LanguageSection />
      <Section title="Live assistant">
        <Row
          title="Help me during calls"
          detail="What to say, answer cards, nudges, and live notes. Off, norvu still records, transcribes, and writes your notes after the call. Applies right away, even mid-call."
        >
          <PrefSwitch pref="liveAssistant" label="Help me during calls" />
        </Row>
      </Section>
      <PermissionsSection />
      <Section title="Privacy & data">
        <p className="settings__text">
          Live speech is sent to norvu&apos;s transcription provider. Suggestions, live notes, summaries, and chat send
          relevant meeting text and context to norvu&apos;s AI model provider. Context can include your notes, meeting
          details, and selected knowledge pack. Web lookup lets the model search the web. Audio is not saved or backed
          up.
        </p>
      </Section>
      <DisclosureSection />
      <SuggestionsSection />
      <CalendarSection />
      <InterviewSettings />
      <Section title="Notifications">
        <Row title="Remind me before meetings" detail="A notification one minute before a calendar meeting.">
          <PrefSwitch pref="meetingReminder" label="Remind me before meetings" />
        </Row>
      </Section>
      <Section title="Calls">
        <Row
          title="Start listening when a call starts"
          detail="norvu notices when Zoom, Teams, Slack, or a browser call (Meet, Webex, and others) starts using the mic, and stops when the call ends."
        >
          <PrefSwitch pref="autoListen" label="Start listening when a call starts" />
        </Row>
        <Row title="Transcription language" detail="Deepgram Nova-3. Multilingual handles calls that switch languages.">
          <TranscriptionLanguage />
        </Row>
        <Row title="Open norvu when you log in">
          <OpenAtLoginSwitch />
        </Row>
      </Section>
      <ListeningRulesSection />
      <Section title="Behavior">
        <Row title="Reply to statements too, not only questions">
          <PrefSwitch pref="respondToEverything" label="Reply to statements" />
        </Row>
        <Row title="Hide norvu from screen sharing" detail={<CaptureDetail />}>
          <CaptureSwitch />
        </Row>
      </Section>
      <Section title="Look">
        <Row title="Side panel opacity" detail="Lower shows more of what's behind the side panel.">
          <OpacitySlider />
        </Row>
      </Section>
      <Section title="Shortcuts">
        {globalShortcuts.map(([title, keys]) => (
          <Row key={title} title={title}>
            <Keys keys={keys} />
          </Row>
        ))}
        <InterviewShortcutsEditor />
      </Section>
      <YourDataSection />
      <UpdatesSection />
      <Section
        title="Advanced"
        footer={`norvu ${appInfo.versionLabel}. Calls are saved in ${callsFolder}, one folder a call, as plain JSON and Markdown files you can read and keep.`}
      >
        <Row title="Server" detail={`Default ${defaultServer}. Change only for development.`}>
          <ServerField />
        </Row>
      </Section>
    </PageFrame>
  );
}
