import type { Adapter } from '../foundation/adapterTypes';
import type { AuthStore } from '../foundation/auth';
import type { PrefsStore } from '../foundation/prefs';
import type { BusyState } from '../foundation/store';
import type { ShortcutStore } from '../foundation/shortcuts';
import type { WindowPrefs } from '../foundation/windowPrefs';
import type { CallLibrary } from '../library/calls';
import type { CallsChat } from '../library/chat';
import type { KnowledgeFileEditor, KnowledgeStore } from '../library/knowledge';
import type { QuitBlock } from '../updates/quitBlock';
import type { Updater } from '../updates/updater';
import type { PanelSources } from '../live/panel/panelSnapshot';
import type { InterviewWindowSources } from '../interview/interviewWindowModels';
import type { InterviewProfileEditing } from '../interview/InterviewSettings';
import type { InterviewMeetingsStore } from '../interview/interviewMeetings';
import type { SessionSaver } from '../interview/sessionSaver';
import type { RepoWindowSources } from '../interview/repoWindowModels';
import type { SyncEngine } from '../sync/syncEngine';
import type { AppInfo } from './appInfo';
import type { CaptureProtection } from './captureProtection';
import type { Navigator } from './navigator';
import type { PaletteFinders } from './paletteEntries';
import type {
  Calendar,
  Drafts,
  FeatureStartup,
  InterviewShortcutActions,
  LibraryLoads,
  LiveCall,
  QuitCoordination,
  Subscribable,
} from './ports';

/** Every store and road the main window's start-up, handlers and views reach; one instance in the page. */
export interface AppContext {
  adapter: Adapter;
  busy: BusyState;
  prefs: PrefsStore;
  windowPrefs: WindowPrefs;
  auth: AuthStore;
  shortcuts: Pick<ShortcutStore, 'start'>;
  appInfo: AppInfo;
  captureProtection: CaptureProtection;
  live: LiveCall;
  navigation: Navigator;
  calendar: Calendar;
  drafts: Drafts;
  library: CallLibrary;
  knowledge: KnowledgeStore;
  /** The one pack file open on the knowledge page. */
  fileEditor: KnowledgeFileEditor;
  interview: InterviewShortcutActions;
  updater: Updater;
  quit: QuitCoordination;
  /** Why the last quit did not happen, for the main window's banner. */
  quitBlock: QuitBlock;
  loads: LibraryLoads;
  features: FeatureStartup;
  /** What the side panel reads and acts on (the preview renders it from these in the main page). */
  panel?: PanelSources;
  /** What the interview window reads and acts on (served to its window; the preview renders it here). */
  interviewWindow?: InterviewWindowSources;
  /** The interview profile, edited in the settings' Interview section. */
  interviewProfile?: InterviewProfileEditing;
  /** The meetings marked as interviews, edited in the meeting page's interview box. */
  interviewMeetings?: InterviewMeetingsStore;
  /** The copilot's interview mode, which the live meeting page turns on and off. */
  interviewMode?: { readonly active: boolean } & Subscribable;
  /** What the collector window reads and acts on. */
  repoWindow?: RepoWindowSources;
  /** The palette's quick find of people, companies, meetings and folders. */
  search: PaletteFinders;
  /** The calls chat of the chat page and the home page's ask bar; one for the page. */
  callsChat: CallsChat;
  /** A new chat over one folder's calls (each folder page keeps its own). */
  folderChat(folderID: string): CallsChat;
  /** Each saved call's interview session (interview/); absent in tests that leave it out. */
  sessions?: SessionSaver;
  /** The backup (sync/), started by the start-up; absent in tests that leave it out. */
  sync?: SyncEngine;
}
