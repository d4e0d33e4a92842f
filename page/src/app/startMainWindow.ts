// The main window's start-up: wires the product's stores to each other and to the native events,
// keeps the tray and the capture protection in step, loads the stored data and starts the timers.
import { setServerOverride } from '../foundation/serverBase';
import type { AppContext } from './context';
import { handleShortcut } from './handleShortcut';
import { handleTrayAction } from './handleTrayAction';
import { buildTrayMenu, trayRefresher } from './trayMenu';

export const CONFIG_WAIT_MS = 5_000;
export const LOAD_WAIT_MS = 20_000;
export const TRAY_TIMER_MS = 30_000;
export const ACCOUNT_STALE_MS = 30_000;
export const ACCOUNT_REFRESH_MS = 10 * 60_000;
export const UPDATE_CHECK_DELAY_MS = 10_000;
export const SEARCH_PREPARE_DELAY_MS = 3_000;

/** Waits for the work at most `ms`; its failure or a longer wait only lets start-up go on. */
function settledWithin(work: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    work
      .then(
        () => undefined,
        () => undefined,
      )
      .finally(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

/** Told to the shell when this page's start is over (see its script for the main window). */
export const STARTED_EVENT = 'norvu:started';

/** Runs one step; a step that throws or rejects never stops the ones after it. */
function step(work: () => unknown): Promise<void> {
  try {
    return Promise.resolve(work()).then(
      () => undefined,
      () => undefined,
    );
  } catch {
    return Promise.resolve();
  }
}

export async function startMainWindow(context: AppContext): Promise<void> {
  const { adapter, live, navigation, calendar, auth, features } = context;

  // The saved calls are read from the first moment: nothing in reading them waits for the steps below, and
  // the list is what the window shows first.
  const libraryLoaded = step(() => context.library.reload());

  // 1. The version label and the server address of the environment.
  await settledWithin(
    step(async () => {
      const config = await adapter.config();
      context.appInfo.take(config);
      setServerOverride(config.serverUrl);
    }),
    CONFIG_WAIT_MS,
  );

  // 2. The live-call controller asks for the meeting under way and reports saved calls.
  void step(() => features.wireLiveCall());
  void step(() => {
    live.eventProvider = () => calendar.currentEvent(new Date());
    live.onCallSaved = (call) => {
      void step(() => features.saveInterviewSession(call));
      navigation.callSaved(call);
      void step(() => features.summarize(call));
    };
  });

  // 3. The interview start-up runs beside the rest: if it fails or hangs, the steps after it still run.
  void step(() => context.interview.start());

  // 4. Listening rules and call detection.
  void step(() => features.wireCallDetection());

  // 5. Sign-in links; the main window shows whatever the link's outcome.
  adapter.onDeepLink((url) => {
    void step(() => auth.handleDeepLink(url)).then(() => {
      void step(() => adapter.showMain());
      void step(() => calendar.refresh());
    });
  });

  // 6–9. Shortcuts, the interview shortcuts' registration, tray actions, and Quit.
  adapter.onShortcut((action) => void step(() => handleShortcut(context, action)));
  void step(() => context.shortcuts.start());
  adapter.onTrayAction((action) => void step(() => handleTrayAction(context, action)));
  adapter.onQuitRequested(() => void step(() => context.quit.requestQuit()));

  // 10. Inside the program the side panel is served from the main window's stores.
  if (adapter.kind === 'desktop') void step(() => features.servePanel());

  // 11. Capture protection follows the preference.
  void step(() => context.captureProtection.start());

  // 12. The tray menu, refreshed after changes and every 30 s (elapsed time, "Starts in").
  const requestTray = trayRefresher(() => {
    const menu = buildTrayMenu(new Date(), {
      events: calendar.events,
      listening: live.isListening,
      since: live.status.kind === 'listening' ? live.status.since : undefined,
      liveTitle: navigation.title({ kind: 'live' }),
      liveEventId: live.event?.id,
      calendarConnected: calendar.connected,
      version: context.appInfo.versionLabel,
    });
    void step(() => adapter.updateTray(menu));
  });
  for (const store of [live, calendar, auth]) store.subscribe(requestTray);
  setInterval(requestTray, TRAY_TIMER_MS);

  // 13. The stored data, all at once (the saved calls are already being read).
  const loaded = Promise.allSettled([
    step(() => auth.load()),
    step(() => context.knowledge.reload()),
    libraryLoaded,
    step(() => context.loads.reloadFolders()),
    step(() => context.drafts.load()),
  ]);

  // 14. The account is refreshed when the window comes back and every 10 minutes.
  window.addEventListener('focus', () => auth.refreshIfStale(ACCOUNT_STALE_MS));
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') auth.refreshIfStale(ACCOUNT_STALE_MS);
  });
  setInterval(() => void step(() => auth.refresh()), ACCOUNT_REFRESH_MS);

  // 17. The first tray menu.
  requestTray();

  await settledWithin(loaded, LOAD_WAIT_MS);

  // 15. Calendar, reminders and backup run on the loaded sign-in.
  void step(() => calendar.start());
  void step(() => features.startReminders());
  void step(() => features.startSync());
  requestTray();

  // The side pages, which share this page's web process, start loading once the calls are listed.
  const started = () => window.dispatchEvent(new Event(STARTED_EVENT));
  void libraryLoaded.then(started, started);

  // Quick find learns the calls as soon as they are listed: at 100,000 calls that takes seconds, and the
  // palette may be opened at once. Its learning gives way to the chat's questions.
  void libraryLoaded.then(() => step(() => features.prepareQuickFind()));

  // The calls chat's index is read, or made when missing, once the calls are listed and the start is over.
  void libraryLoaded.then(() => setTimeout(() => void step(() => features.prepareSearch()), SEARCH_PREPARE_DELAY_MS));

  // 16. One quiet update check, 10 s after the stores have loaded (or stopped being waited for).
  setTimeout(() => void step(() => context.updater.check(true)), UPDATE_CHECK_DELAY_MS);
}
