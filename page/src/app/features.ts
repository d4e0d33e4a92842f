// The one set of stores the main window wires together. Where a feature has not landed yet, a
// stand-in from standIns.ts holds its place; each line names the store that replaces it.
import { adapter } from '../foundation/adapter';
import { authStore } from '../foundation/auth';
import { prefsStore } from '../foundation/prefs';
import { shortcutStore } from '../foundation/shortcuts';
import { busyState, ObservableStore } from '../foundation/store';
import { windowPrefs } from '../foundation/windowPrefs';
import { callLibrary } from '../library/callLibraryStore';
import { knowledgeStore } from '../library/knowledgeStores';
import { appInfo } from './appInfo';
import { CaptureProtection } from './captureProtection';
import type { AppContext } from './context';
import { Navigator } from './navigator';
import type { FeatureStartup, QuitCoordination } from './ports';
import { IdleLiveCall, MemoryDrafts, NoCalendar, noInterview } from './standIns';

/** The live-call controller (live/). */
const live = new IdleLiveCall();
/** The calendar store (library/). */
const calendar = new NoCalendar();
/** The meeting-note drafts (library/). */
const drafts = new MemoryDrafts();

const navigation = new Navigator({
  live,
  library: callLibrary,
  drafts,
  windows: adapter,
  // The meeting chat thread (library/) and related calls of a meeting.
  newChat: () => new ObservableStore(),
  relatedCalls: () => [],
});

/** Quit coordination (updates/): until it lands, Quit ends the program at once. */
const quit: QuitCoordination = { requestQuit: () => adapter.quit() };

/** Start-up work of features beside the main window; each feature fills its own. */
const features: FeatureStartup = {
  wireCallDetection: () => undefined,
  servePanel: () => undefined,
  startReminders: () => undefined,
  startSync: () => undefined,
  summarize: () => undefined,
  saveInterviewSession: () => undefined,
};

export const appContext: AppContext = {
  adapter,
  busy: busyState,
  prefs: prefsStore,
  windowPrefs,
  auth: authStore,
  shortcuts: shortcutStore,
  appInfo,
  captureProtection: new CaptureProtection(prefsStore, adapter),
  live,
  navigation,
  calendar,
  drafts,
  library: callLibrary,
  knowledge: knowledgeStore,
  /** The interview copilot (interview/). */
  interview: noInterview,
  /** The update store (updates/). */
  updater: undefined,
  quit,
  loads: { reloadFolders: async () => undefined },
  features,
};
