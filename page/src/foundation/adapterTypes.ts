import type {
  AppConfigInfo,
  AudioSource,
  AvailableUpdate,
  Binding,
  CallStarted,
  CaptureKind,
  CaptureOptions,
  CaptureStatusEvent,
  FileStatEntry,
  HeardFinals,
  ListDirEntry,
  MicrophonePermission,
  PreparedUpdateInfo,
  Rect,
  Screenshot,
  TestResult,
  TranscriptEvent,
  TrayAction,
  TrayMenu,
} from './records';
import type { ListedCalls } from './cacheText';

export interface HttpRequest {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string;
  /** Whole seconds; 60 when absent. */
  timeout?: number;
  signal?: AbortSignal;
}

export interface HttpResponse {
  status: number;
  chunks: AsyncIterable<string>;
}

export type Unsubscribe = () => void;

/** The page's one road to native code (or to the browser preview's stand-ins). */
export interface OpenUrlOptions {
  /** The link comes from a calendar event: anyone who sends an invitation chose it. */
  calendarLink?: boolean;
}

/**
 * A call file's head, and the file's stamp when it was read: its text, or, when the reader checked that the
 * text is JSON, the value the text holds (as `JSON.parse` gives it), which spares parsing it again.
 */
/** A call file's head as read; `cached` when it came from the program's reading of the head cache. */
export type CallHeadText = { stamp: FileStatEntry; cached?: true } & ({ text: string } | HeadValue);
/** A head from the program's reading of the head cache, with its call folder's name. */
export type NamedCallHead = { name: string; stamp: FileStatEntry } & HeadValue;
/** A head's parsed value, and its summary's text where the program sent it apart. */
export type HeadValue = { head: unknown; summary?: SummaryText };
/** A summary's JSON text, `text.slice(from, to)`, and how many of its action items are not done. */
export type SummaryText = { text: string; from: number; to: number; openItems: number };

export interface Adapter {
  readonly kind: 'desktop' | 'browser';
  config(): Promise<AppConfigInfo>;
  http(request: HttpRequest): Promise<HttpResponse>;
  /**
   * A data file's text; nothing when it does not exist. With `most`, a file of more bytes than that as it is
   * read (one that grew since it was looked at too) fails to read rather than coming into the page.
   */
  readText(path: string, most?: number): Promise<string | undefined>;
  /**
   * Call files' texts without their lines and suggestions, in one call (desktop only): each a text to
   * parse as the call file with its file's size and time when it was read, or nothing when the file is
   * missing or unreadable.
   */
  readCallHeads?(paths: string[]): Promise<(CallHeadText | undefined)[]>;
  writeText(path: string, text: string): Promise<void>;
  writeBase64(path: string, data: string): Promise<void>;
  clearRepoScreens(id: string): Promise<void>;
  captureScreen(kind: CaptureKind, pid?: number | null): Promise<Screenshot>;
  runInterviewTests(source: string, language: string): Promise<TestResult>;
  listDir(path: string): Promise<ListDirEntry[]>;
  /**
   * The names of a folder's folders, in name order (desktop only): all a start needs of the calls folder,
   * which the page takes in several times faster than its whole listing (one entry per saved call).
   */
  listFolders?(path: string): Promise<string[]>;
  /**
   * Whether the page's memory is to grow in large pages now (desktop only): asked while a large library's
   * first list is read, which touches several hundred megabytes of fresh memory, and then no longer, for
   * good.
   */
  growInLargePages?(wanted: boolean): Promise<void>;
  /**
   * A file of the program's cache folder (outside the data folder), by plain name; nothing when missing.
   * `calls`, how many calls the library lists, bounds what the file may hold (`cacheBound`): a file past
   * it fails to read, as a damaged one does.
   */
  readCache(name: string, calls?: ListedCalls): Promise<string | undefined>;
  /**
   * How many heads the program took from the head cache ("call-heads.json") as it started, for
   * `readCallHeads` to hand out (each marked `cached`, while its file is unchanged): where the adapter has
   * this, the page reads no cache of its own. Nothing when the program found no head cache it could read
   * (desktop only). Asked once the page has read every listed call: the program then lets go of the
   * cached heads not taken.
   */
  cachedHeads?(): Promise<number | undefined>;
  /**
   * Up to `most` of the heads the program read from the head cache and has not handed out yet, the newest
   * calls first, each while its file is unchanged; none once every one was handed out (desktop only). A
   * start lists them before it has the calls folder's listing.
   */
  readCachedHeads?(most: number): Promise<NamedCallHead[]>;
  /** The same text in pieces, in order, where the adapter unpacks a large file piece by piece. */
  readCachePieces?(name: string, calls?: ListedCalls): Promise<readonly string[] | undefined>;
  /**
   * Replaces a file of the cache folder; what it holds must be rebuildable from the data folder. A large
   * text may come as its pieces in order, so that it is never joined into one string in the page.
   */
  writeCache(name: string, text: string | readonly string[]): Promise<void>;
  stat(paths: string[]): Promise<(FileStatEntry | undefined)[]>;
  trash(path: string): Promise<void>;
  /** Deletes "calls/.unsaved/<name>", the recovery copy of a call that has since been saved. */
  removeUnsavedCopy(name: string): Promise<void>;
  move(from: string, to: string): Promise<boolean>;
  revealInExplorer(path: string): Promise<void>;
  getToken(): Promise<string | undefined>;
  setToken(token: string): Promise<void>;
  clearToken(): Promise<void>;
  /**
   * Opens an address in the system's default handler. A link from a calendar event says so: the
   * opener then also refuses a link to this machine or a private network.
   */
  openURL(url: string, options?: OpenUrlOptions): Promise<void>;
  microphonePermission(): Promise<MicrophonePermission>;
  /** Answers whether the clipboard took the text; never rejects. */
  copy(text: string): Promise<boolean>;
  soundcheckAudio(source: AudioSource): Promise<number>;
  startCapture(options: CaptureOptions): Promise<void>;
  stopCapture(): Promise<void>;
  /**
   * The last recording's finals as the program heard them, kept while the page may have lost them: its web
   * process ended during the recording and the program recorded on (desktop only); none when none are kept.
   */
  heardFinals?(): Promise<HeardFinals | undefined>;
  /** The last recording's call is saved: the program lets its finals go. */
  forgetHeardFinals?(): Promise<void>;
  /** This load of the page comes after its web process ended while the program ran on (desktop only). */
  readonly restarted?: boolean;
  onTranscript(handler: (event: TranscriptEvent) => void): Unsubscribe;
  onCaptureStatus(handler: (event: CaptureStatusEvent) => void): Unsubscribe;
  onDeepLink(handler: (url: string) => void): Unsubscribe;
  setClickThroughRegions(enabled: boolean, scale: number, pass: Rect[], keep: Rect[]): Promise<void>;
  configureInterviewShortcuts(bindings: Binding[]): Promise<string[]>;
  onShortcut(handler: (action: string) => void): Unsubscribe;
  onTrayAction(handler: (action: TrayAction) => void): Unsubscribe;
  updateTray(menu: TrayMenu): Promise<void>;
  onCallStarted(handler: (call: CallStarted) => void): Unsubscribe;
  onCallEnded(handler: () => void): Unsubscribe;
  /** The applications whose microphone use never counts as a call. */
  setIgnoredCallApps(names: string[]): Promise<void>;
  checkForUpdate(): Promise<AvailableUpdate | undefined>;
  downloadUpdate(): Promise<PreparedUpdateInfo>;
  installUpdate(downloadId: string): Promise<void>;
  onQuitRequested(handler: () => void): Unsubscribe;
  quit(): Promise<void>;
  showMain(): Promise<void>;
  showPanel(): Promise<void>;
  showInterview(): Promise<void>;
  showRepo(): Promise<void>;
  hideRepo(): Promise<void>;
  hideInterview(): Promise<void>;
  interviewVisible(): Promise<boolean>;
  hidePanel(): Promise<void>;
  panelVisible(): Promise<boolean>;
  setPanelFrosted(frosted: boolean): Promise<void>;
  setPanelPinned(pinned: boolean): Promise<void>;
  setPanelPill(pill: boolean): Promise<void>;
  /** Starts the window manager's move of the calling window under the pressed primary button. */
  startWindowMove(): Promise<void>;
  setHiddenFromCapture(hidden: boolean): Promise<void>;
  setOpenAtLogin(on: boolean): Promise<void>;
  /** Sends to the window labelled `to` alone when given, else to every window. */
  broadcast(channel: string, payload: unknown, to?: string): Promise<void>;
  listen(channel: string, handler: (payload: unknown) => void): Unsubscribe;
}
