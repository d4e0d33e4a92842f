// The one set of stores the main window wires together. Where a feature has not landed yet, a
// stand-in from standIns.ts holds its place; each line names the store that replaces it.
import { adapter } from '../foundation/adapter';
import { authStore } from '../foundation/auth';
import { prefsStore } from '../foundation/prefs';
import { shortcutStore } from '../foundation/shortcuts';
import { busyState } from '../foundation/store';
import { windowPrefs } from '../foundation/windowPrefs';
import { shellBridge } from '../foundation/bridge';
import { exposeHandle } from '../foundation/pageHandles';
import { ServerApi } from '../foundation/serverApi';
import { storeFiles } from '../foundation/storeFiles';
import { pageWriteHold } from '../foundation/writeHold';
import { mainSyncHost, switchBusy } from '../sync/mainSyncHost';
import { profileKeyOf } from '../sync/profileBridge';
import { SyncEngine } from '../sync/syncEngine';
import { startSyncSchedule } from '../sync/syncSchedule';
import { calendarStore, callLibrary, foldersStore, knowledgeFileEditor, knowledgeStore } from '../library/stores';
import { type CallHead, NEW_NOTE_FILE } from '../library/record';
import { CallsChat, type ChatClientMaker, MeetingChat, relatedCalls } from '../library/chat';
import { CallSearchIndex, QuickFind } from '../library/search';
import { makeAiClient } from '../model/makeAiClient';
import { desktopNotifications, DraftsStore, MeetingDrafts, startReminders } from '../library/calendar';
import { liveCallController } from '../live/liveCall';
import { CallDetection, wireCallDetection } from '../live/callDetection';
import { listeningRules } from '../live/listeningRulesStore';
import { servePanelWindow } from '../live/panel/panelModels';
import { wireLiveCall } from '../live/startLiveCall';
import { makePageCopilot, pageInterviewActions } from '../interview/pageCopilot';
import { serveInterviewWindow, type InterviewWindowSources } from '../interview/interviewWindowModels';
import { makeInterviewProfileStores, makeRepoCollector, makeSessionSaver } from '../interview/pageInterviewStores';
import { startInterviewFeatures } from '../interview/startInterviewFeatures';
import { serveRepoWindow, type RepoWindowSources } from '../interview/repoWindowModels';
import { appInfo } from './appInfo';
import { CaptureProtection } from './captureProtection';
import type { AppContext } from './context';
import { Navigator } from './navigator';
import { panelSources } from './panelSources';
import { quickFindFinders } from './quickFindFinders';
import type { FeatureStartup } from './ports';
import { QuitBlock } from '../updates/quitBlock';
import { QuitCoordinator } from '../updates/quitCoordinator';
import { Updater } from '../updates/updater';

const live = liveCallController;
const calendar = calendarStore;
/** Each meeting's draft and the New note's text; a recording moves them into its call. */
const drafts = new MeetingDrafts(
  new DraftsStore(storeFiles),
  new DraftsStore(storeFiles, NEW_NOTE_FILE),
  () => calendar.events,
);
live.drafts = drafts;
const makeChatClient: ChatClientMaker = ({ maxOutputTokens }) => makeAiClient({ maxOutputTokens });
/** The calls chat's index, shared by the calls chat and the folder chats (window.norvu.callSearch). */
const callSearchIndex = new CallSearchIndex({
  records: (heads, pace) => callLibrary.records(heads, pace),
  store: {
    // What the kept index may hold is bounded by the calls it indexes, as the head cache's is.
    files: {
      readCache: (name) => adapter.readCache(name, callLibrary.calls.length),
      writeCache: (name, text) => adapter.writeCache(name, text),
    },
    heads: () => callLibrary.calls,
    stampOf: (head) => callLibrary.stampOf(head),
    listComplete: () => callLibrary.listComplete,
    subscribe: (listener) => callLibrary.subscribe(listener),
  },
});
exposeHandle('callSearch', callSearchIndex);
// The head cache is written, after a start that found calls changed, just as the first question may come.
callLibrary.cacheWritesGiveWayTo(() => callSearchIndex.questionsAnswered());
/** The search palette's quick find, which keeps what it learnt of the calls between keystrokes. */
const quickFind = new QuickFind({ giveWayTo: () => callSearchIndex.questionsAnswered() });
exposeHandle('quickFind', quickFind);

const callsChatDeps = {
  makeClient: makeChatClient,
  calls: () => callLibrary.calls,
  records: (heads: readonly CallHead[]) => callLibrary.records(heads),
  index: callSearchIndex,
  events: () => calendar.events,
  readSoFar: () => callLibrary.readSoFar,
};

const navigation = new Navigator({
  live,
  library: callLibrary,
  drafts,
  events: () => calendar.events,
  windows: adapter,
  newChat: () => new MeetingChat({ makeClient: makeChatClient }),
  relatedCalls,
});

/** Quit and update installs first finish the recording and put every pending edit on disk. */
const quitBlock = new QuitBlock();
const quit = new QuitCoordinator({
  adapter,
  busy: busyState,
  block: quitBlock,
  recording: live,
  savers: { drafts, cards: knowledgeStore, calls: callLibrary, sessions: { flush: () => sessions.flush() } },
});
const updater = new Updater({ adapter, installUpdate: (downloadId) => quit.installUpdate(downloadId) });

/** The backup: the engine reaches files directly, while the stores' writes wait out an account switch. */
const syncEngine = new SyncEngine(
  mainSyncHost({
    files: adapter,
    api: ServerApi,
    auth: authStore,
    prefs: prefsStore,
    busy: () => switchBusy({ live, library: callLibrary, folders: foldersStore }),
    stores: {
      holdWrites: () => pageWriteHold.hold(),
      releaseWrites: (redirect) => pageWriteHold.release(redirect),
      removeCall: (callKey) => callLibrary.trash(callKey),
      reloadCalls: () => callLibrary.reload(),
      reloadFolders: () => foldersStore.reload(),
      reloadKnowledge: () => knowledgeStore.reload(),
      // Both files: after an account switch the New note's text in place is that account's.
      reloadDrafts: () => drafts.load(),
      // Interview sessions wait out the switch: each lands only in its own call's folder.
      suspendInterview: async () => {
        await Promise.all([sessions.hold(), interviewStores.profile.suspend(), interviewStores.meetings.suspend()]);
      },
      // A copilot answer about the account switched away from must not stay on screen.
      resumeInterview: async (moved) => {
        if (moved) {
          copilot.reset();
          interviewCollector.reset();
        }
        sessions.release();
        await Promise.all([interviewStores.profile.reload(), interviewStores.meetings.reload()]);
      },
    },
  }),
);

const bridge = shellBridge();

/** The interview profile and the meetings marked as interviews. */
const interviewStores = makeInterviewProfileStores();

/** The interview copilot, built at load over the live call (window.norvu.interview). */
const copilot = makePageCopilot({
  // The saved profile, with the role of the meeting being recorded when it is a marked interview.
  profile: () => interviewStores.meetings.profile(interviewStores.profile.profile, live.event),
  transcript: () => live.transcript,
  persona: () => live.persona?.instructions,
});

/** The repository collector: the code a candidate scrolls through, read for the copilot. */
const interviewCollector = makeRepoCollector({ copilot, live });

/** Each saved call's interview work, written beside it (window.norvu.sessions). */
const sessions = makeSessionSaver({ copilot, live, collector: interviewCollector });

const interview = pageInterviewActions(copilot, { live, showInterview: () => adapter.showInterview() }, () =>
  startInterviewFeatures({
    inShell: adapter.kind === 'desktop',
    copilot,
    collector: interviewCollector,
    load: async () => {
      await Promise.all([interviewStores.profile.load(), interviewStores.meetings.load()]);
    },
    mark: (eventID) => interviewStores.meetings.marks[eventID],
    live,
    calendar,
    mode: () => windowPrefs.prefs.mode,
    windows: adapter,
    serveWindows: () => {
      serveInterviewWindow(interviewWindow);
      serveRepoWindow(repoWindow);
    },
    startRecording: (event) => void navigation.start({ kind: 'event', event }),
  }),
);

const captureProtection = new CaptureProtection(prefsStore, adapter);

/** What the interview window reads and acts on (served to its window, or shown in the preview). */
const interviewWindow: InterviewWindowSources = {
  copilot,
  live,
  knowledge: knowledgeStore,
  prefs: prefsStore,
  protection: captureProtection,
  windowPrefs,
  windows: adapter,
  collector: interviewCollector,
  selectPersonaByName: (name) => interview.selectPersonaByName(name),
  record: () => {
    if (live.isListening) void live.finish();
    else void navigation.start(navigation.liveMeeting);
  },
  busy: busyState,
  stores: [copilot, live, knowledgeStore, prefsStore, captureProtection, windowPrefs],
};

/** What the collector window reads and acts on. */
const repoWindow: RepoWindowSources = { collector: interviewCollector, windows: adapter };

const panel = panelSources({
  live,
  navigation,
  library: callLibrary,
  calendar,
  knowledge: knowledgeStore,
  prefs: prefsStore,
  windowPrefs,
  busy: busyState,
  windows: adapter,
  interview,
});

/** Start-up work of features beside the main window; each feature fills its own. */
const features: FeatureStartup = {
  wireLiveCall,
  wireCallDetection: () => {
    listeningRules.apply();
    const detection = new CallDetection({
      live,
      rules: listeningRules,
      busy: busyState,
      currentEvent: () => calendar.currentEvent(new Date()),
      start: (event) => {
        if (event) return navigation.start({ kind: 'event', event });
        live.update({ event: undefined });
        return navigation.start({ kind: 'live' });
      },
      windows: adapter,
    });
    wireCallDetection(adapter, detection);
  },
  servePanel: () => void servePanelWindow(panel),
  startReminders: () => {
    // Reminders are the desktop's notifications: the browser preview has none.
    if (!bridge) return;
    startReminders({
      kind: adapter.kind,
      calendar,
      prefs: prefsStore,
      isRecording: () => navigation.recording,
      token: () => authStore.token,
      notifications: desktopNotifications(bridge),
      openMeeting: (event) => navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } }),
    });
  },
  startSync: () => {
    exposeHandle('sync', syncEngine);
    startSyncSchedule(syncEngine, {
      auth: {
        subscribe: authStore.subscribe,
        signInKey: () => `${authStore.token ?? ''}|${authStore.me?.email ?? ''}`,
      },
      prefs: { subscribe: prefsStore.subscribe, profileKey: () => profileKeyOf(prefsStore.prefs) },
      window,
      document,
    });
  },
  prepareQuickFind: () => {
    // So that no keystroke learns the calls.
    const learnCalls = () => void quickFind.prepare(callLibrary.calls);
    learnCalls();
    callLibrary.subscribe(learnCalls);
  },
  prepareSearch: () => callSearchIndex.prepare(),
  // Notes, then answer cards from the call (library/).
  summarize: (call) => void callLibrary.summarize(call.id),
  saveInterviewSession: (call) => sessions.save(call.id),
};

/** The search palette's quick find over the saved calls and the calendar. */
const search = quickFindFinders(quickFind, {
  calls: () => callLibrary.calls,
  events: () => calendar.events,
  folders: () => foldersStore.folders,
});

export const appContext: AppContext = {
  adapter,
  busy: busyState,
  prefs: prefsStore,
  windowPrefs,
  auth: authStore,
  shortcuts: shortcutStore,
  appInfo,
  captureProtection,
  live,
  navigation,
  calendar,
  drafts,
  library: callLibrary,
  knowledge: knowledgeStore,
  fileEditor: knowledgeFileEditor,
  interview,
  updater,
  quit,
  quitBlock,
  loads: { reloadFolders: () => foldersStore.reload() },
  features,
  panel,
  interviewWindow,
  interviewProfile: interviewStores.profile,
  interviewMeetings: interviewStores.meetings,
  interviewMode: copilot,
  repoWindow,
  search,
  callsChat: new CallsChat(callsChatDeps),
  folderChat: (folderID) => new CallsChat(callsChatDeps, folderID),
  sync: syncEngine,
  sessions,
};
