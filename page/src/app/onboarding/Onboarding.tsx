import { useEffect, useRef, useState } from 'react';
import { localPrefs } from '../../foundation/localPrefs';
import { useFocusTrap } from '../../foundation/ui';
import { useApp } from '../appReact';
import { OnboardingStepView } from './OnboardingStepView';
import { SoundCheck } from './soundCheck';
import {
  decideOnboarding,
  LAST_STEP,
  PROGRESS_KEY,
  readOnboarding,
  RESTART_EVENT,
  storeOnboarding,
  type OnboardingProgress,
} from './progress';

function storedProgress(): OnboardingProgress | undefined {
  return readOnboarding(localPrefs.get(PROGRESS_KEY));
}

/** The first-use setup over the main window; nothing until it is decided, nothing once complete. */
export function Onboarding() {
  const { adapter, prefs } = useApp();
  const [progress, setProgress] = useState<OnboardingProgress | undefined>();

  useEffect(() => {
    let gone = false;
    const onRestart = () => {
      const fresh = { started: true, complete: false, step: 0 };
      storeOnboarding(fresh);
      setProgress(fresh);
    };
    window.addEventListener(RESTART_EVENT, onRestart);
    const stored = storedProgress();
    if (stored) {
      setProgress(stored);
    } else {
      const { profileName, profileRole, profileCompany, profileCompanyAbout } = prefs.prefs;
      void decideOnboarding({
        getToken: () => adapter.getToken(),
        listCalls: () => adapter.listDir('calls'),
        profileFilled: [profileName, profileRole, profileCompany, profileCompanyAbout].some((v) => v.trim() !== ''),
      }).then(({ progress: decided, store }) => {
        if (gone || storedProgress()) return;
        if (store) storeOnboarding(decided);
        setProgress(decided);
      });
    }
    return () => {
      gone = true;
      window.removeEventListener(RESTART_EVENT, onRestart);
    };
  }, [adapter, prefs]);

  if (!progress || progress.complete) return null;

  const change = (next: OnboardingProgress) => {
    storeOnboarding(next);
    setProgress(next);
  };
  return (
    <OnboardingFrame
      step={progress.step}
      go={(step) => change({ ...progress, step: Math.min(LAST_STEP, Math.max(0, step)) })}
      finish={() => change({ ...progress, complete: true })}
    />
  );
}

interface FrameProps {
  step: number;
  go: (step: number) => void;
  finish: () => void;
}

function OnboardingFrame({ step, go, finish }: FrameProps) {
  const { adapter } = useApp();
  const frame = useRef<HTMLDivElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  // One check for the whole setup: the permissions step runs it, the last step reads what it heard.
  const [check] = useState(() => new SoundCheck((source) => adapter.soundcheckAudio(source)));
  useFocusTrap(frame, heading);
  // Each step starts with its heading, so a screen reader and the Tab order begin there.
  useEffect(() => heading.current?.focus(), [step]);
  return (
    <div ref={frame} className="onboarding" role="dialog" aria-modal="true" aria-label="Set up norvu">
      {/* Keyed by step: each step starts afresh, so a consent tick or a wait never carries over. */}
      <OnboardingStepView key={step} step={step} heading={heading} go={go} finish={finish} check={check} />
    </div>
  );
}
