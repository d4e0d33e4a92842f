import type { Adapter, HttpRequest, HttpResponse, Unsubscribe } from '../adapterTypes';
import type { Binding, CallStarted, CaptureStatusEvent, TranscriptEvent, TrayAction } from '../records';
import { channelEvent, EventBus, openPreviewChannel } from './events';
import { sleep } from './fakeReply';
import { copyToClipboard } from '../clipboard';
import { MemoryFiles } from '../memoryFiles';
import { readPreviewQuery, type PreviewQuery } from './query';
import { drawPreviewScreenshot } from './screenshot';
import { previewServer, type PreviewSyncServer } from './server';
import { PreviewTranscript } from './transcript';
import { installPreviewKeyboard } from './keyboard';

// Has the form every sign-in token must have, so the preview's deep link passes the same check.
export const PREVIEW_TOKEN = 'nrv_stubbed_preview_token';

export interface PreviewAdapterOptions {
  files: MemoryFiles;
  bus: EventBus;
  query: PreviewQuery;
  channel?: BroadcastChannel;
}

function typed<T>(handler: (value: T) => void): (payload: unknown) => void {
  return (payload) => handler(payload as T);
}

/** Stands in for the desktop shell when the page runs in a plain browser. */
export class PreviewAdapter implements Adapter {
  readonly kind = 'browser' as const;
  readonly files: MemoryFiles;
  readonly bus: EventBus;
  readonly query: PreviewQuery;
  private readonly channel: BroadcastChannel | undefined;
  private token: string | undefined;
  private interviewShown = false;
  private bindings: Binding[] = [];
  private readonly transcript: PreviewTranscript;
  /** Set by the sync feature with its reference server model. */
  syncServer: PreviewSyncServer | undefined;

  constructor(options: PreviewAdapterOptions) {
    this.files = options.files;
    this.bus = options.bus;
    this.query = options.query;
    this.channel = options.channel;
    this.token = options.query.signedOut ? undefined : PREVIEW_TOKEN;
    this.transcript = new PreviewTranscript(this.bus);
  }

  private on(name: string, handler: (payload: unknown) => void): Unsubscribe {
    return this.bus.subscribe(name, handler);
  }

  config = async () => ({
    version: '0.1.0-preview',
    serverUrl: null,
    dataDir: '/home/preview/.local/share/Norvu',
    homeDir: '/home/preview',
  });
  http = (request: HttpRequest): Promise<HttpResponse> =>
    previewServer(request, { calendarOff: this.query.calendarOff, syncServer: () => this.syncServer });
  readText = (path: string, most?: number) => this.files.readText(path, most);
  writeText = (path: string, text: string) => this.files.writeText(path, text);
  writeBase64 = (path: string, data: string) => this.files.writeBase64(path, data);
  clearRepoScreens = async (id: string) => {
    const folder = `calls/${id}/`;
    for (const path of this.files.paths()) {
      const name = path.slice(folder.length);
      if (path.startsWith(folder) && name.startsWith('repo-') && name.endsWith('.jpg')) await this.files.trash(path);
    }
  };
  captureScreen = async (_kind: string, pid?: number | null) => drawPreviewScreenshot(pid);
  runInterviewTests = async () => ({
    kind: 'unavailable' as const,
    output: 'Tests are not run in the browser preview.',
  });
  listDir = (path: string) => this.files.listDir(path);
  // The preview keeps its cache for the life of the page, as its files.
  private readonly cache = new Map<string, string>();
  readCache = async (name: string) => this.cache.get(name);
  writeCache = async (name: string, text: string | readonly string[]) => {
    this.cache.set(name, typeof text === 'string' ? text : text.join(''));
  };
  stat = (paths: string[]) => this.files.stat(paths);
  trash = (path: string) => this.files.trash(path);
  removeUnsavedCopy = (name: string) => this.files.remove(`calls/.unsaved/${name}`);
  move = (from: string, to: string) => this.files.move(from, to);
  revealInExplorer = async () => undefined;
  getToken = async () => this.token;
  setToken = async (token: string) => {
    this.token = token;
  };
  clearToken = async () => {
    this.token = undefined;
  };
  openURL = async (url: string) => {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      return;
    }
    if (parsed.pathname === '/desktop/auth') {
      // The browser sign-in completes itself: the deep link the server's page would open.
      const state = parsed.searchParams.get('state') ?? '';
      void sleep(600).then(() =>
        this.bus.emit('deep-link', `norvu://auth?token=${PREVIEW_TOKEN}&state=${encodeURIComponent(state)}`),
      );
      return;
    }
    window.open(url, '_blank', 'noopener');
  };
  microphonePermission = async () => 'allowed' as const;
  copy = copyToClipboard;
  soundcheckAudio = async () => 0.3;
  startCapture = async () => this.transcript.start();
  stopCapture = async () => this.transcript.stop();
  onTranscript = (handler: (event: TranscriptEvent) => void) => this.on('transcript', typed(handler));
  onCaptureStatus = (handler: (event: CaptureStatusEvent) => void) => this.on('capture-status', typed(handler));
  onDeepLink = (handler: (url: string) => void) => this.on('deep-link', typed(handler));
  setClickThroughRegions = async () => undefined;
  configureInterviewShortcuts = async (bindings: Binding[]) => {
    this.bindings = [...bindings];
    return [];
  };
  onShortcut = (handler: (action: string) => void) => this.on('shortcut', typed(handler));
  onTrayAction = (handler: (action: TrayAction) => void) => this.on('tray-action', typed(handler));
  updateTray = async () => undefined;
  onCallStarted = (handler: (call: CallStarted) => void) => this.on('call-started', typed(handler));
  onCallEnded = (handler: () => void) => this.on('call-ended', () => handler());
  setIgnoredCallApps = async () => undefined;
  checkForUpdate = async () =>
    this.query.update ? { version: this.query.update, notes: 'Faster suggestions.' } : undefined;
  downloadUpdate = async () => ({ id: 'mock-update', version: 'fixture' });
  installUpdate = async () => undefined;
  onQuitRequested = (handler: () => void) => this.on('quit-requested', () => handler());
  quit = async () => undefined;
  showMain = async () => undefined;
  showPanel = async () => undefined;
  hidePanel = async () => undefined;
  panelVisible = async () => false;
  showRepo = async () => this.bus.emit(channelEvent('preview-repo'), true);
  hideRepo = async () => this.bus.emit(channelEvent('preview-repo'), false);
  showInterview = async () => this.setInterviewShown(true);
  hideInterview = async () => this.setInterviewShown(false);
  interviewVisible = async () => this.interviewShown;
  setPanelFrosted = async () => undefined;
  setPanelPinned = async () => undefined;
  setPanelPill = async () => undefined;
  // The preview's windows are parts of one page; none of them moves.
  startWindowMove = async () => undefined;
  // As on X11: no window can be kept out of other programs' capture.
  setHiddenFromCapture = async (hidden: boolean) => {
    if (hidden) throw 'Screen protection is unavailable';
  };
  setOpenAtLogin = async () => undefined;
  broadcast = async (channel: string, payload: unknown) => {
    this.bus.emit(channelEvent(channel), payload);
    try {
      this.channel?.postMessage({ channel, payload });
    } catch {
      // A payload the channel cannot clone still reached this tab.
    }
  };
  listen = (channel: string, handler: (payload: unknown) => void) => this.on(channelEvent(channel), handler);

  private setInterviewShown(shown: boolean): void {
    this.interviewShown = shown;
    this.bus.emit(channelEvent('preview-interview'), shown);
  }

  /** Keyboard stand-ins for the global shortcuts; answers the function that removes them. */
  installKeyboard(target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window): () => void {
    return installPreviewKeyboard(target, this.bus, () => this.bindings);
  }
}

export function createPreviewAdapter(files: MemoryFiles, bus: EventBus): PreviewAdapter {
  return new PreviewAdapter({
    files,
    bus,
    query: readPreviewQuery(typeof location === 'undefined' ? '' : location.search),
    channel: openPreviewChannel(bus),
  });
}
