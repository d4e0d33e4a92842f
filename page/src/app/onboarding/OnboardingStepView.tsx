import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useStore } from '../../foundation/hooks';
import { notesLanguages, speechLanguageNames, speechLanguages } from '../../foundation/languages';
import { localPrefs } from '../../foundation/localPrefs';
import { defaultMeetingDisclosure, type PrefKey } from '../../foundation/prefs';
import { defaultServer } from '../../foundation/serverBase';
import { openServerLink } from '../../foundation/serverLinks';
import { Button, Card, Checkbox, ErrorLine, Keys, LevelBars, LevelMeter, Select, TextField } from '../../foundation/ui';
import { useApp } from '../appReact';
import { CopyButton } from '../CopyButton';
import { soundcheckShortfalls, type SoundCheck } from './soundCheck';
import { CONSENT_KEY, HEARD_KEY, OTHER_KEY, USE_CASES_KEY } from './progress';
import {
  heardChoices,
  OnboardingSteps,
  previewLine,
  skippable,
  useCaseChoices,
  type OnboardingStepName,
} from './steps';

export const SHORTCUT_HINT_MS = 5000;

/** The last step's heading when a source was not heard; the step's own heading says the check passed. */
const NOT_PASSED_HEADING = 'Almost set.';
const RUN_AGAIN_LINE =
  'You can run the soundcheck again from Settings (Rerun setup), and check your microphone from the setup list on Home.';

interface StepProps {
  step: number;
  heading: RefObject<HTMLHeadingElement | null>;
  go: (step: number) => void;
  finish: () => void;
  /** The setup's sound check: run on the permissions step, its outcome told on the last. */
  check: SoundCheck;
}

function readList(key: string): string[] {
  try {
    const value: unknown = JSON.parse(localPrefs.get(key) ?? '[]');
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

/** One step: header, kicker and heading, content, main button, Back and Skip, and the preview card. */
export function OnboardingStepView({ step, heading, go, finish, check }: StepProps) {
  const { auth, calendar, adapter } = useApp();
  useStore(auth);
  useStore(calendar);
  useStore(check);
  const current = OnboardingSteps[step] ?? OnboardingSteps[0];
  const name = current?.name ?? 'signIn';
  const shortfalls = name === 'finish' ? soundcheckShortfalls(check.sources) : [];
  const [consent, setConsent] = useState(false);
  const next = () => go(step + 1);

  const signedIn = Boolean(auth.token);
  let main: ReactNode;
  if (name === 'signIn' && !signedIn) {
    main = <MainButton onClick={() => void auth.signIn()}>Continue with Google</MainButton>;
  } else if (name === 'calendar' && !calendar.connected && signedIn) {
    const connect = async () => {
      const url = calendar.connectUrl;
      if (!url || !(await openServerLink(url, adapter.openURL)))
        await adapter.openURL(`${defaultServer}/account#calendar`);
    };
    main = <MainButton onClick={() => void connect().catch(() => undefined)}>Connect Google Calendar</MainButton>;
  } else if (name === 'rules') {
    main = (
      <MainButton
        disabled={!consent}
        onClick={() => {
          localPrefs.set(CONSENT_KEY, new Date().toISOString());
          next();
        }}
      >
        Continue
      </MainButton>
    );
  } else if (name === 'finish') {
    main = <MainButton onClick={finish}>Go live</MainButton>;
  } else if (name === 'shortcut') {
    main = <ShortcutContinue onNext={next} />;
  } else {
    main = <MainButton onClick={next}>Continue</MainButton>;
  }

  return (
    <div className="onboarding__layout">
      <section className="onboarding__panel">
        <header className="onboarding__header">
          <span className="onboarding__brand">norvu</span>
          <span className="onboarding__count">soundcheck {step + 1}/11</span>
        </header>
        <div className="onboarding__body">
          <p className="ui-kicker">{current?.kicker}</p>
          <h1 ref={heading} tabIndex={-1} className="onboarding__heading">
            {shortfalls.length > 0 ? NOT_PASSED_HEADING : current?.heading}
          </h1>
          <div className="onboarding__content">
            <StepContent name={name} consent={consent} setConsent={setConsent} check={check} shortfalls={shortfalls} />
          </div>
          <div className="onboarding__main">{main}</div>
          <nav className="onboarding__nav" aria-label="Setup steps">
            {step > 0 && (
              <Button variant="ghost" icon="chevronLeft" onClick={() => go(step - 1)}>
                Back
              </Button>
            )}
            {skippable.has(name) && (
              <Button variant="ghost" onClick={next}>
                Skip for now
              </Button>
            )}
          </nav>
        </div>
      </section>
      <aside className="onboarding__preview" aria-label="Live preview">
        <div className="onboarding__preview-card">
          <div className="onboarding__preview-label">
            <LevelBars active />
            LIVE PREVIEW
          </div>
          <p className="onboarding__preview-line">{previewLine(name)}</p>
        </div>
      </aside>
    </div>
  );
}

function MainButton({ children, ...rest }: { children: ReactNode; onClick: () => void; disabled?: boolean }) {
  return (
    <Button variant="primary" size="large" {...rest}>
      {children}
    </Button>
  );
}

/** The shortcut step: the global Ctrl+Space moves on; 5 s after the step shows, a button does too. */
function ShortcutContinue({ onNext }: { onNext: () => void }) {
  const { adapter } = useApp();
  const [waited, setWaited] = useState(false);
  const latestNext = useRef(onNext);
  latestNext.current = onNext;
  useEffect(() => {
    const timer = setTimeout(() => setWaited(true), SHORTCUT_HINT_MS);
    return () => clearTimeout(timer);
  }, []);
  useEffect(
    () =>
      adapter.onShortcut((action) => {
        if (action === 'suggest') latestNext.current();
      }),
    [adapter],
  );
  if (!waited) return <p className="onboarding__press">Press Ctrl Space to continue</p>;
  return <MainButton onClick={onNext}>Continue</MainButton>;
}

interface ContentProps {
  name: OnboardingStepName;
  consent: boolean;
  setConsent: (on: boolean) => void;
  check: SoundCheck;
  shortfalls: string[];
}

function StepContent({ name, consent, setConsent, check, shortfalls }: ContentProps) {
  switch (name) {
    case 'signIn':
      return <SignInStep />;
    case 'useCases':
      return <UseCasesStep />;
    case 'languages':
      return <LanguagesStep />;
    case 'profile':
      return <ProfileStep />;
    case 'permissions':
      return <PermissionsStep check={check} />;
    case 'calendar':
      return <CalendarStep />;
    case 'calls':
      return <CallsStep />;
    case 'privacy':
      return <PrivacyStep />;
    case 'rules':
      return <RulesStep consent={consent} setConsent={setConsent} />;
    case 'shortcut':
      return (
        <>
          <p className="onboarding__keys">
            <Keys keys="Ctrl + Space" label="Ctrl + Space" />
          </p>
          <p className="ui-secondary">Ctrl Shift \ shows or hides the panel.</p>
        </>
      );
    case 'finish':
      return <FinishStep shortfalls={shortfalls} />;
  }
}

function SignInStep() {
  const { auth } = useApp();
  useStore(auth);
  return (
    <>
      <p>norvu listens to your calls, suggests what to say, and writes the notes after.</p>
      {auth.token ? (
        <p className="onboarding__done">Signed in</p>
      ) : (
        <>
          <p className="ui-secondary">
            {auth.signingIn
              ? 'Finish signing in in your browser.'
              : 'Continue opens getnorvu.com in your browser and brings you straight back here.'}
          </p>
          <ErrorLine>{auth.error}</ErrorLine>
          <Button variant="link" onClick={() => void auth.signIn()}>
            Email me a code
          </Button>
        </>
      )}
    </>
  );
}

function UseCasesStep() {
  const [chosen, setChosen] = useState<string[]>(() => readList(USE_CASES_KEY));
  const [other, setOther] = useState(() => localPrefs.get(OTHER_KEY) ?? '');
  const toggle = (choice: string) => {
    const next = chosen.includes(choice) ? chosen.filter((item) => item !== choice) : [...chosen, choice];
    setChosen(next);
    localPrefs.set(USE_CASES_KEY, JSON.stringify(next));
  };
  return (
    <>
      <div className="onboarding__choices" role="group" aria-label="What brings you here?">
        {useCaseChoices.map((choice) => {
          const on = chosen.includes(choice);
          return (
            <button key={choice} type="button" className="choice" aria-pressed={on} onClick={() => toggle(choice)}>
              {on && <span aria-hidden="true">✓ </span>}
              {choice}
            </button>
          );
        })}
      </div>
      {chosen.includes('Something else') && (
        <TextField
          aria-label="Tell us more"
          placeholder="Tell us more"
          value={other}
          onChange={(text) => {
            setOther(text);
            localPrefs.set(OTHER_KEY, text);
          }}
        />
      )}
    </>
  );
}

function PrefSelect({
  label,
  pref,
  options,
}: {
  label: string;
  pref: PrefKey;
  options: { value: string; label: string }[];
}) {
  const { prefs } = useApp();
  useStore(prefs);
  const value = prefs.prefs[pref];
  return (
    <label className="onboarding__field">
      <span>{label}</span>
      <Select
        value={typeof value === 'string' ? value : ''}
        onChange={(next) => prefs.set(pref, next as never)}
        options={options}
      />
    </label>
  );
}

function LanguagesStep() {
  return (
    <div className="onboarding__fields">
      <PrefSelect
        label="Main language"
        pref="language"
        options={speechLanguages.map((code) => ({ value: code, label: speechLanguageNames[code] }))}
      />
      <PrefSelect
        label="Write my notes in"
        pref="notesLanguage"
        options={[
          { value: '', label: 'Same as the call' },
          ...notesLanguages.map((language) => ({ value: language, label: language })),
        ]}
      />
    </div>
  );
}

const profileFields: [string, 'profileName' | 'profileRole' | 'profileCompany' | 'profileCompanyAbout'][] = [
  ['Name', 'profileName'],
  ['Role', 'profileRole'],
  ['Company', 'profileCompany'],
  ['What you sell', 'profileCompanyAbout'],
];

function ProfileStep() {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <div className="onboarding__fields">
      {profileFields.map(([label, key]) => (
        <label key={key} className="onboarding__field">
          <span>{label}</span>
          <TextField value={prefs.prefs[key]} onChange={(text) => prefs.set(key, text)} />
        </label>
      ))}
    </div>
  );
}

function PermissionsStep({ check }: { check: SoundCheck }) {
  const { adapter } = useApp();
  useStore(check);
  useEffect(() => {
    check.start();
    return () => check.stop();
  }, [check]);
  const card = (source: 'microphone' | 'loopback', title: string, detail: string) => {
    const { level, error } = check.sources[source];
    return (
      <Card className="onboarding__source">
        <div className="onboarding__source-title">{title}</div>
        <div className="ui-secondary">{detail}</div>
        <LevelMeter value={level ?? 0} label={`${title} level`} />
        {error ? (
          <ErrorLine>{`Could not start: ${error}`}</ErrorLine>
        ) : (
          <p className="ui-secondary onboarding__source-line">
            {level === undefined ? 'Checking…' : 'Ready. Speak or play audio to check the level.'}
          </p>
        )}
      </Card>
    );
  };
  return (
    <>
      <div className="onboarding__sources">
        {card('microphone', 'Microphone', 'Your side of the call.')}
        {card('loopback', 'System audio', 'The other side of the call.')}
      </div>
      <Button variant="link" onClick={() => void adapter.openURL('settings:sound').catch(() => undefined)}>
        Open microphone settings
      </Button>
      <p className="ui-secondary">You can skip system audio and try again before a call.</p>
    </>
  );
}

function CalendarStep() {
  const { calendar } = useApp();
  useStore(calendar);
  return (
    <>
      <p>Connect your calendar to see upcoming meetings and join them from norvu.</p>
      <p className={calendar.connected ? 'onboarding__done' : 'ui-secondary'}>
        {calendar.connected ? 'Connected' : 'You can connect it later in Settings.'}
      </p>
    </>
  );
}

function PrefCheckbox({ pref, children }: { pref: 'autoListen' | 'liveAssistant'; children: string }) {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <Checkbox checked={prefs.prefs[pref]} onChange={(on) => prefs.set(pref, on)}>
      {children}
    </Checkbox>
  );
}

function CallsStep() {
  return (
    <Card className="onboarding__options">
      <div className="onboarding__source-title">Side panel</div>
      <PrefCheckbox pref="autoListen"> Start automatically</PrefCheckbox>
      <PrefCheckbox pref="liveAssistant"> Live assistant: suggest what to say</PrefCheckbox>
    </Card>
  );
}

function PrivacyStep() {
  const { prefs, captureProtection } = useApp();
  useStore(prefs);
  useStore(captureProtection);
  const refused = captureProtection.error;
  return (
    <>
      <p className="ui-secondary">Best effort: a few recording and sharing apps can still capture it.</p>
      <Checkbox
        checked={refused === undefined && prefs.prefs.hideFromCapture}
        disabled={refused !== undefined}
        onChange={(on) => prefs.set('hideFromCapture', on)}
      >
        {' Hide norvu from screen sharing'}
      </Checkbox>
      <ErrorLine>{refused}</ErrorLine>
    </>
  );
}

function RulesStep({ consent, setConsent }: { consent: boolean; setConsent: (on: boolean) => void }) {
  return (
    <>
      <p className="ui-secondary">Recording rules vary by state and country. Not legal advice.</p>
      <Card className="onboarding__disclosure">
        <p className="selectable">{defaultMeetingDisclosure}</p>
        <CopyButton text={defaultMeetingDisclosure} variant="link">
          Copy opener
        </CopyButton>
      </Card>
      <Checkbox checked={consent} onChange={setConsent}>
        {" I'll let people know when norvu is listening, and follow the rules where I am."}
      </Checkbox>
    </>
  );
}

function FinishStep({ shortfalls }: { shortfalls: string[] }) {
  const [heard, setHeard] = useState(() => localPrefs.get(HEARD_KEY) ?? '');
  const choose = (choice: string) => {
    const next = heard === choice ? '' : choice;
    setHeard(next);
    localPrefs.set(HEARD_KEY, next);
  };
  return (
    <>
      {shortfalls.length > 0 && (
        <div className="onboarding__shortfalls">
          {shortfalls.map((line) => (
            <p key={line}>{line}</p>
          ))}
          <p className="ui-secondary">{RUN_AGAIN_LINE}</p>
        </div>
      )}
      <p id="heard-question">How did you hear about norvu? (optional)</p>
      <div className="onboarding__choices" role="group" aria-labelledby="heard-question">
        {heardChoices.map((choice) => (
          <button
            key={choice}
            type="button"
            className="choice"
            aria-pressed={heard === choice}
            onClick={() => choose(choice)}
          >
            {choice}
          </button>
        ))}
      </div>
    </>
  );
}
