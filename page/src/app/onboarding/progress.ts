// Whether the first-use setup ("soundcheck") shows, and at which step; kept in local storage.
import { localPrefs } from '../../foundation/localPrefs';

export const PROGRESS_KEY = 'norvu.soundcheck';
export const USE_CASES_KEY = 'norvu.soundcheck.useCases';
export const OTHER_KEY = 'norvu.soundcheck.other';
export const HEARD_KEY = 'norvu.soundcheck.heard';
export const CONSENT_KEY = 'norvu.soundcheck.recordingConsentAt';
export const RESTART_EVENT = 'norvu.soundcheck.restart';

export const LAST_STEP = 10;

export interface OnboardingProgress {
  started: boolean;
  complete: boolean;
  step: number;
}

/** The stored progress, or absent when the text is missing, not JSON or not of the stored form. */
export function readOnboarding(text: string | undefined | null): OnboardingProgress | undefined {
  if (text === undefined || text === null) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null) return undefined;
  const { started, complete, step } = value as Record<string, unknown>;
  if (typeof started !== 'boolean' || typeof complete !== 'boolean') return undefined;
  if (typeof step !== 'number' || !Number.isInteger(step)) return undefined;
  return { started, complete, step: Math.min(LAST_STEP, Math.max(0, step)) };
}

export function storeOnboarding(progress: OnboardingProgress): void {
  localPrefs.set(PROGRESS_KEY, JSON.stringify(progress));
}

/** Starts the setup again at its first step (Settings' "Rerun setup"). */
export function restartOnboarding(): void {
  window.dispatchEvent(new Event(RESTART_EVENT));
}

export interface DecisionQuestions {
  getToken(): Promise<string | undefined>;
  listCalls(): Promise<readonly unknown[]>;
  /** Name, role, company or what the company does is filled in. */
  profileFilled: boolean;
}

export interface Decision {
  progress: OnboardingProgress;
  /** A decision made on every answer is stored; one missing an answer is used for this view only. */
  store: boolean;
}

/**
 * Decides for a page without stored progress. An existing user never sees the setup unasked: any
 * answer that shows use (a saved sign-in, saved calls, a profile) marks it complete, also when the
 * other question failed (a keyring still locked at log-in).
 */
export async function decideOnboarding(questions: DecisionQuestions): Promise<Decision> {
  const [token, calls] = await Promise.allSettled([questions.getToken(), questions.listCalls()]);
  const used =
    questions.profileFilled ||
    (token.status === 'fulfilled' && Boolean(token.value)) ||
    (calls.status === 'fulfilled' && calls.value.length > 0);
  const answered = token.status === 'fulfilled' && calls.status === 'fulfilled';
  return { progress: { started: true, complete: used, step: 0 }, store: used || answered };
}
