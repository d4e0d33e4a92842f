// What starts sync cycles in the main window: the first one at start-up, then the poll (see
// SyncEngine.run), a new sign-in, the window coming back, and a change of the profile preferences.
import type { Subscribable } from './syncHost';
import type { SyncEngine } from './syncEngine';

/** A cycle follows the last change of a profile preference after this long. */
export const profileSyncDelay = 2_000;

export interface ScheduleDeps {
  /** The sign-in store: its key is the token and the account's address joined by "|". */
  auth: Subscribable & { signInKey(): string };
  /** The preferences store: its key is the JSON of the five profile preferences. */
  prefs: Subscribable & { profileKey(): string };
  /** Where focus and visibility changes are heard (the window and its document). */
  window?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
}

/** Starts the engine on its schedule; answers the way to stop it (tests and teardown). */
export function startSyncSchedule(engine: SyncEngine, deps: ScheduleDeps): () => void {
  const run = () => void engine.run();
  let signInKey = deps.auth.signInKey();
  const stopAuth = deps.auth.subscribe(() => {
    const key = deps.auth.signInKey();
    if (key === signInKey) return;
    signInKey = key;
    run();
  });
  let profileKey = deps.prefs.profileKey();
  let profileTimer: ReturnType<typeof setTimeout> | undefined;
  const stopPrefs = deps.prefs.subscribe(() => {
    const key = deps.prefs.profileKey();
    if (key === profileKey) return;
    profileKey = key;
    if (profileTimer !== undefined) clearTimeout(profileTimer);
    profileTimer = setTimeout(() => {
      profileTimer = undefined;
      run();
    }, profileSyncDelay);
  });
  const onVisible = () => {
    if (deps.document?.visibilityState === 'visible') run();
  };
  deps.window?.addEventListener('focus', run);
  deps.document?.addEventListener('visibilitychange', onVisible);
  engine.start();
  return () => {
    stopAuth();
    stopPrefs();
    if (profileTimer !== undefined) clearTimeout(profileTimer);
    deps.window?.removeEventListener('focus', run);
    deps.document?.removeEventListener('visibilitychange', onVisible);
    engine.stop();
  };
}
