// A main window context for tests: the preview adapter over an in-memory data folder, real stores
// where they are cheap, and a live call whose state a test sets by hand.
import { vi } from 'vitest';
import { AuthStore } from '../../foundation/auth';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { PrefsStore } from '../../foundation/prefs';
import { EventBus } from '../../foundation/preview/events';
import { PreviewAdapter } from '../../foundation/preview/previewAdapter';
import { readPreviewQuery } from '../../foundation/preview/query';
import { BusyState, ObservableStore } from '../../foundation/store';
import { WindowPrefs } from '../../foundation/windowPrefs';
import type { CalendarEvent, CallHead, CallRecord } from '../../library/record';
import { CallLibrary } from '../../library/calls';
import { DraftsStore, MeetingDrafts } from '../../library/calendar';
import { NEW_NOTE_FILE } from '../../library/record';
import { KnowledgeFileEditor, KnowledgeStore } from '../../library/knowledge';
import { CallsChat, type ChatClientMaker, MeetingChat, relatedCalls } from '../../library/chat';
import { AppInfo } from '../appInfo';
import { CaptureProtection } from '../captureProtection';
import type { AppContext } from '../context';
import { Navigator } from '../navigator';
import type { Calendar } from '../ports';
import { IdleLiveCall, noInterview } from '../standIns';
import { QuitBlock } from '../../updates/quitBlock';
import { Updater } from '../../updates/updater';

/** A live call whose status and fields the test sets. */
export class FakeLive extends IdleLiveCall {
  override start = vi.fn(async () => undefined);
  override stop = vi.fn(async () => undefined);
  override retrySave = vi.fn(async () => undefined);
  override suggestNow = vi.fn(async () => undefined);
  override bookmark = vi.fn();
  override loadSample = vi.fn();

  set(
    fields: Partial<
      Pick<
        FakeLive,
        | 'status'
        | 'pendingCallID'
        | 'lastSavedCall'
        | 'brief'
        | 'event'
        | 'callTitle'
        | 'startedAt'
        | 'copyError'
        | 'transcript'
        | 'themName'
        | 'heardThem'
      >
    >,
  ): void {
    Object.assign(this, fields);
    this.changed();
  }
}

export class FakeCalendar extends ObservableStore implements Calendar {
  events: CalendarEvent[] = [];
  connected = true;
  connectUrl: string | undefined;
  error: string | undefined;
  refresh = vi.fn(async () => undefined);
  start = vi.fn(() => () => undefined);
  currentEvent(): CalendarEvent | undefined {
    return undefined;
  }
  set(events: CalendarEvent[]): void {
    this.events = events;
    this.changed();
  }
}

export interface FakeContext extends AppContext {
  live: FakeLive;
  calendar: FakeCalendar;
  drafts: MeetingDrafts;
  files: MemoryFiles;
  bus: EventBus;
  adapter: PreviewAdapter;
  /** The model client the chats use; none (signed out) unless a test sets one. */
  chatClient: { current: ReturnType<ChatClientMaker> };
}

export function fakeContext(calls: CallRecord[] = []): FakeContext {
  const files = new MemoryFiles();
  const bus = new EventBus();
  const adapter = new PreviewAdapter({ files, bus, query: readPreviewQuery('') });
  const live = new FakeLive();
  const calendar = new FakeCalendar();
  const drafts = new MeetingDrafts(
    new DraftsStore(files),
    new DraftsStore(files, NEW_NOTE_FILE),
    () => calendar.events,
  );
  const library = new CallLibrary(files);
  library.calls = calls;
  const prefs = new PrefsStore('en');
  const chatClient: FakeContext['chatClient'] = { current: undefined };
  const makeClient: ChatClientMaker = () => chatClient.current;
  const chatDeps = {
    makeClient,
    calls: () => library.calls,
    records: (heads: readonly CallHead[]) => library.records(heads),
    events: () => calendar.events,
  };
  const knowledge = new KnowledgeStore(files, { pack: undefined, setPack: () => undefined });
  const navigation = new Navigator({
    live,
    library,
    drafts,
    events: () => calendar.events,
    windows: adapter,
    newChat: () => new MeetingChat({ makeClient }),
    relatedCalls,
  });
  return {
    files,
    bus,
    adapter,
    busy: new BusyState(),
    prefs,
    windowPrefs: new WindowPrefs(),
    auth: new AuthStore({
      adapter,
      server: { me: async () => ({ email: null, name: null }), signOut: async () => ({}) },
    }),
    shortcuts: { start: vi.fn(async () => undefined) },
    appInfo: new AppInfo(),
    captureProtection: new CaptureProtection(prefs, adapter),
    live,
    navigation,
    calendar,
    drafts,
    library,
    knowledge,
    fileEditor: new KnowledgeFileEditor(files, knowledge),
    interview: { ...noInterview, start: vi.fn(async () => undefined) },
    updater: new Updater({ adapter, installUpdate: vi.fn(async () => undefined) }),
    quit: { requestQuit: vi.fn(async () => undefined), quitAnyway: vi.fn(async () => undefined) },
    quitBlock: new QuitBlock(),
    loads: { reloadFolders: async () => undefined },
    features: {
      wireLiveCall: vi.fn(async () => undefined),
      wireCallDetection: vi.fn(),
      servePanel: vi.fn(),
      startReminders: vi.fn(),
      startSync: vi.fn(),
      prepareQuickFind: vi.fn(),
      prepareSearch: vi.fn(async () => undefined),
      summarize: vi.fn(),
      saveInterviewSession: vi.fn(),
    },
    search: {
      peopleAndCompanies: () => ({ companies: [], people: [] }),
      meetings: () => [],
      folders: () => [],
      prepare: () => undefined,
    },
    callsChat: new CallsChat(chatDeps),
    folderChat: (folderID) => new CallsChat(chatDeps, folderID),
    chatClient,
  };
}
