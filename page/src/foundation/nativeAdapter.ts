import { z } from 'zod';
import type { NorvuBridge } from './bridge';
import { CACHE_PIECE, cacheWriter } from './cacheWrites';
import { type ListedCalls, PROGRAM_HEAD_CACHE, packCacheText, unpackCachePieces, unpackCacheText } from './cacheText';
import type { Adapter, CallHeadText, HeadValue, NamedCallHead, Unsubscribe } from './adapterTypes';
import { copyToClipboard } from './clipboard';
import { pageTurns } from './giveWay';
import { noteCallBegun } from './quietCollection';
import { proxyFetch } from './proxyFetch';
import {
  AppConfigInfo,
  AvailableUpdate,
  CallStarted,
  CaptureStatusEvent,
  FileStatEntry,
  HeardFinals,
  ListDirEntry,
  MicrophonePermission,
  PreparedUpdateInfo,
  Screenshot,
  TestResult,
  TranscriptEvent,
  TrayAction,
} from './records';

// Failures reach callers as the plain error text native code gave, so they can
// compare it ("update_download_unavailable") or show it.
function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

async function invoke(bridge: NorvuBridge, cmd: string, args?: object): Promise<unknown> {
  const answered = noteCallBegun();
  try {
    return await (args === undefined ? bridge.invoke(cmd) : bridge.invoke(cmd, args));
  } catch (reason) {
    throw failureText(reason);
  } finally {
    answered();
  }
}

async function invokeText(bridge: NorvuBridge, cmd: string, args: object): Promise<string> {
  const answered = noteCallBegun();
  try {
    return await bridge.invokeText(cmd, args);
  } catch (reason) {
    throw failureText(reason);
  } finally {
    answered();
  }
}

/**
 * Heads of call files. The answers of a large library's first reading come in bursts: each is parsed in one
 * of the page's turns (`pageTurns`), so that the timers falling due meanwhile run between them.
 */
async function readCallHeads(
  bridge: NorvuBridge,
  paths: string[],
  readAhead: boolean,
): Promise<(CallHeadText | undefined)[]> {
  const args = readAhead ? { paths, summariesApart: true } : { paths, summariesApart: true, readAhead };
  const text = await invokeText(bridge, 'read_call_heads', args);
  return pageTurns(() => callHeadTexts(headsAnswer(text, 'read_call_heads')));
}

/** The head cache's heads as the program read them, an answer parsed in a turn of its own as above. */
async function readCachedHeads(bridge: NorvuBridge, most: number): Promise<NamedCallHead[]> {
  const text = await invokeText(bridge, 'read_cached_heads', { most, summariesApart: true });
  return pageTurns(() => namedHeads(headsAnswer(text, 'read_cached_heads')));
}

/**
 * An answer of heads whose summaries the program set apart: its JSON, then after the first newline (which
 * its JSON holds in no string) the summaries' texts, each head's found by its "summary": [from, length,
 * open items]. Only the JSON is parsed here; each summary is parsed when first used.
 */
interface HeadsAnswer {
  value: unknown;
  summaries: string;
  command: string;
}

function headsAnswer(text: string, command: string): HeadsAnswer {
  const end = text.indexOf('\n');
  if (end < 0) return { value: JSON.parse(text), summaries: '', command };
  return { value: JSON.parse(text.slice(0, end)), summaries: text.slice(end + 1), command };
}

/** A head's value, with where its summary lies in the answer when it was set apart. */
function headValue(head: unknown, summary: unknown, answer: HeadsAnswer): HeadValue {
  if (summary === undefined) return { head };
  if (!Array.isArray(summary) || summary.length !== 3) throw `unexpected answer from ${answer.command}`;
  const [from, length, openItems] = summary as unknown[];
  if (
    !Number.isSafeInteger(from) ||
    !Number.isSafeInteger(length) ||
    !Number.isSafeInteger(openItems) ||
    (from as number) < 0 ||
    (length as number) < 0 ||
    (openItems as number) < 0 ||
    (from as number) + (length as number) > answer.summaries.length
  )
    throw `unexpected answer from ${answer.command}`;
  const at = from as number;
  return {
    head,
    summary: { text: answer.summaries, from: at, to: at + (length as number), openItems: openItems as number },
  };
}

/** The names of a folder's folders: the calls folder's run to one per saved call, parsed in a turn of its own. */
async function listFolders(bridge: NorvuBridge, path: string): Promise<string[]> {
  const text = await invokeText(bridge, 'list_dir', { path, foldersOnly: true });
  return pageTurns(() => folderNames(JSON.parse(text)));
}

async function invokeAs<T>(bridge: NorvuBridge, schema: z.ZodType<T>, cmd: string, args?: object): Promise<T> {
  const value = await invoke(bridge, cmd, args);
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw `unexpected answer from ${cmd}`;
  return parsed.data;
}

// The answers that run to one entry per saved call are checked by hand: a schema takes most of a
// second over a folder of 100,000 calls in the page's engine, a plain loop a few milliseconds.
function listEntries(value: unknown): ListDirEntry[] {
  if (!Array.isArray(value)) throw 'unexpected answer from list_dir';
  return value.map((entry: unknown) => {
    const { name, isDir } = (entry ?? {}) as Record<string, unknown>;
    if (typeof name !== 'string' || typeof isDir !== 'boolean') throw 'unexpected answer from list_dir';
    return { name, isDir };
  });
}

function folderNames(value: unknown): string[] {
  if (!Array.isArray(value) || !value.every((name) => typeof name === 'string'))
    throw 'unexpected answer from list_dir';
  return value as string[];
}

/** Paths looked at in one answer: a large library's call files are looked at in parts, side by side. */
export const STAT_PART = 8192;

async function statInParts(bridge: NorvuBridge, paths: string[]): Promise<(FileStatEntry | undefined)[]> {
  if (paths.length <= STAT_PART) return statEntries(await invoke(bridge, 'file_stats', { paths }));
  const parts: Promise<(FileStatEntry | undefined)[]>[] = [];
  for (let at = 0; at < paths.length; at += STAT_PART)
    parts.push(invoke(bridge, 'file_stats', { paths: paths.slice(at, at + STAT_PART) }).then(statEntries));
  return (await Promise.all(parts)).flat();
}

function statEntries(value: unknown): (FileStatEntry | undefined)[] {
  if (!Array.isArray(value)) throw 'unexpected answer from file_stats';
  return value.map((entry: unknown) => {
    if (entry === null) return undefined;
    const { modifiedMs, size, changedMs } = (entry ?? {}) as Record<string, unknown>;
    if (typeof modifiedMs !== 'number' || typeof size !== 'number') throw 'unexpected answer from file_stats';
    return stampOf(modifiedMs, size, changedMs);
  });
}

function stampOf(modifiedMs: number, size: number, changedMs: unknown): FileStatEntry {
  return typeof changedMs === 'number' ? { modifiedMs, size, changedMs } : { modifiedMs, size };
}

function callHeadTexts(answer: HeadsAnswer): (CallHeadText | undefined)[] {
  const { value } = answer;
  if (!Array.isArray(value)) throw 'unexpected answer from read_call_heads';
  return value.map((entry: unknown) => {
    if (entry === null) return undefined;
    const { text, head, summary, modifiedMs, size, changedMs, cached } = (entry ?? {}) as Record<string, unknown>;
    if (typeof modifiedMs !== 'number' || typeof size !== 'number') throw 'unexpected answer from read_call_heads';
    const stamp = stampOf(modifiedMs, size, changedMs);
    if (head !== undefined) {
      const read = headValue(head, summary, answer);
      return cached === true ? { ...read, stamp, cached } : { ...read, stamp };
    }
    if (typeof text !== 'string') throw 'unexpected answer from read_call_heads';
    return { text, stamp };
  });
}

function namedHeads(answer: HeadsAnswer): NamedCallHead[] {
  const { value } = answer;
  if (!Array.isArray(value)) throw 'unexpected answer from read_cached_heads';
  return value.map((entry: unknown) => {
    const { name, head, summary, modifiedMs, size, changedMs } = (entry ?? {}) as Record<string, unknown>;
    if (typeof name !== 'string' || head === undefined || typeof modifiedMs !== 'number' || typeof size !== 'number')
      throw 'unexpected answer from read_cached_heads';
    return { name, ...headValue(head, summary, answer), stamp: stampOf(modifiedMs, size, changedMs) };
  });
}

async function invokeVoid(bridge: NorvuBridge, cmd: string, args?: object): Promise<void> {
  await invoke(bridge, cmd, args);
}

const optionalText = z
  .string()
  .nullable()
  .transform((value) => value ?? undefined);

/** Subscribes to a native event (or a page-to-page channel) and hands the handler its payload. */
export function onNativeEvent(bridge: NorvuBridge, name: string, handler: (payload: unknown) => void): Unsubscribe {
  let removed = false;
  const unlisten = bridge.listen(name, (payload) => {
    if (!removed) handler(payload);
  });
  return () => {
    if (removed) return;
    removed = true;
    unlisten();
  };
}

// Event payloads that do not have their documented shape are dropped rather
// than handed to stores that trust them.
function onTyped<T>(bridge: NorvuBridge, name: string, schema: z.ZodType<T>, handler: (value: T) => void): Unsubscribe {
  return onNativeEvent(bridge, name, (payload) => {
    const parsed = schema.safeParse(payload);
    if (parsed.success) handler(parsed.data);
  });
}

/**
 * A cache file, fetched from the page's own origin: a large one (the call heads, the search index) arrives
 * many times faster than through the bridge, whose replies are built as text for the page to parse. With
 * the library's calls known, the program refuses a file larger than any cache of theirs by its size, unread.
 */
async function fetchCacheFile(name: string, calls?: ListedCalls): Promise<string | undefined> {
  const bound = typeof calls === 'number' && Number.isSafeInteger(calls) && calls >= 0 ? `?calls=${calls}` : '';
  const response = await fetch(`/cache/${encodeURIComponent(name)}${bound}`, { cache: 'no-store' });
  if (response.status === 404) return undefined;
  if (!response.ok) throw new Error(`The cache file ${name} could not be read (${response.status}).`);
  return response.text();
}

export function createNativeAdapter(bridge: NorvuBridge): Adapter {
  const restarted = typeof window !== 'undefined' && window.__NORVU_RESTARTED__ === true;
  const writeCache = cacheWriter(
    (cmd, args) => invoke(bridge, cmd, args),
    CACHE_PIECE,
    (text, name) => packCacheText(text, name === PROGRAM_HEAD_CACHE),
  );
  return {
    kind: 'desktop',
    config: () => invokeAs(bridge, AppConfigInfo, 'app_config'),
    http: (request) => proxyFetch(bridge, request),
    readText: (path, most) =>
      invokeAs(bridge, optionalText, 'read_text', most === undefined ? { path } : { path, most }),
    // After the web process ended, the page reads every head from its file: the heads the program took from
    // the head cache at its start may be what ended it.
    readCallHeads: (paths) => readCallHeads(bridge, paths, !restarted),
    writeText: (path, text) => invokeVoid(bridge, 'write_text', { path, text }),
    writeBase64: (path, data) => invokeVoid(bridge, 'write_base64', { path, data }),
    clearRepoScreens: (id) => invokeVoid(bridge, 'clear_repo_screens', { id }),
    captureScreen: (kind, pid) => invokeAs(bridge, Screenshot, 'capture_screen', { kind, pid: pid ?? null }),
    runInterviewTests: (source, language) => invokeAs(bridge, TestResult, 'run_interview_tests', { source, language }),
    listDir: async (path) => listEntries(await invoke(bridge, 'list_dir', { path })),
    listFolders: (path) => listFolders(bridge, path),
    growInLargePages: (wanted) => invokeVoid(bridge, 'web_large_pages', { wanted }),
    readCache: async (name, calls) => {
      const text = await fetchCacheFile(name, calls);
      return text === undefined ? undefined : unpackCacheText(text, calls);
    },
    cachedHeads: async () =>
      restarted
        ? undefined
        : invokeAs(
            bridge,
            z
              .number()
              .int()
              .nonnegative()
              .nullable()
              .transform((count) => count ?? undefined),
            'plugin:cache|cached_heads',
          ),
    readCachedHeads: async (most) => (restarted ? [] : readCachedHeads(bridge, most)),
    readCachePieces: async (name, calls) => {
      const text = await fetchCacheFile(name, calls);
      return text === undefined ? undefined : unpackCachePieces(text, calls);
    },
    writeCache,
    stat: (paths) => statInParts(bridge, paths),
    trash: (path) => invokeVoid(bridge, 'trash_path', { path }),
    removeUnsavedCopy: (name) => invokeVoid(bridge, 'remove_unsaved_copy', { name }),
    move: (from, to) => invokeAs(bridge, z.boolean(), 'move_path', { from, to }),
    revealInExplorer: (path) => invokeVoid(bridge, 'reveal_path', { path }),
    getToken: () => invokeAs(bridge, optionalText, 'get_token'),
    setToken: (token) => invokeVoid(bridge, 'set_token', { token }),
    clearToken: () => invokeVoid(bridge, 'clear_token'),
    openURL: (url, options) =>
      invokeVoid(bridge, 'plugin:opener|open_url', options?.calendarLink ? { url, calendarLink: true } : { url }),
    microphonePermission: () => invokeAs(bridge, MicrophonePermission, 'microphone_permission'),
    copy: copyToClipboard,
    soundcheckAudio: (source) => invokeAs(bridge, z.number(), 'soundcheck_audio', { source }),
    startCapture: (options) => invokeVoid(bridge, 'start_capture', { options }),
    stopCapture: () => invokeVoid(bridge, 'stop_capture'),
    heardFinals: () => invokeAs(bridge, HeardFinals.nullable(), 'heard_finals').then((heard) => heard ?? undefined),
    forgetHeardFinals: () => invokeVoid(bridge, 'forget_heard_finals'),
    restarted,
    onTranscript: (handler) => onTyped(bridge, 'transcript', TranscriptEvent, handler),
    onCaptureStatus: (handler) => onTyped(bridge, 'capture-status', CaptureStatusEvent, handler),
    onDeepLink: (handler) => onTyped(bridge, 'deep-link', z.string(), handler),
    setClickThroughRegions: (enabled, scale, pass, keep) =>
      invokeVoid(bridge, 'set_click_through_regions', { enabled, scale, pass, keep }),
    configureInterviewShortcuts: (bindings) =>
      invokeAs(bridge, z.array(z.string()), 'configure_interview_shortcuts', { bindings }),
    onShortcut: (handler) => onTyped(bridge, 'shortcut', z.string(), handler),
    onTrayAction: (handler) => onTyped(bridge, 'tray-action', TrayAction, handler),
    updateTray: (menu) => invokeVoid(bridge, 'update_tray', { menu }),
    onCallStarted: (handler) => onTyped(bridge, 'call-started', CallStarted, handler),
    onCallEnded: (handler) => onNativeEvent(bridge, 'call-ended', () => handler()),
    setIgnoredCallApps: (names) => invokeVoid(bridge, 'set_ignored_call_apps', { names }),
    checkForUpdate: () =>
      invokeAs(
        bridge,
        AvailableUpdate.nullable().transform((update) => update ?? undefined),
        'check_for_update',
      ),
    downloadUpdate: () => invokeAs(bridge, PreparedUpdateInfo, 'download_update'),
    installUpdate: (downloadId) => invokeVoid(bridge, 'install_update', { downloadId }),
    onQuitRequested: (handler) => onNativeEvent(bridge, 'quit-requested', () => handler()),
    quit: () => invokeVoid(bridge, 'quit_app'),
    showMain: () => invokeVoid(bridge, 'show_main'),
    showPanel: () => invokeVoid(bridge, 'show_panel'),
    showInterview: () => invokeVoid(bridge, 'show_interview'),
    showRepo: () => invokeVoid(bridge, 'show_repo'),
    hideRepo: () => invokeVoid(bridge, 'hide_repo'),
    hideInterview: () => invokeVoid(bridge, 'hide_interview'),
    interviewVisible: () => invokeAs(bridge, z.boolean(), 'interview_visible'),
    hidePanel: () => invokeVoid(bridge, 'hide_panel'),
    panelVisible: () => invokeAs(bridge, z.boolean(), 'panel_visible'),
    setPanelFrosted: (frosted) => invokeVoid(bridge, 'set_panel_frosted', { frosted }),
    setPanelPinned: (pinned) => invokeVoid(bridge, 'set_panel_pinned', { pinned }),
    setPanelPill: (pill) => invokeVoid(bridge, 'set_panel_pill', { pill }),
    startWindowMove: () => invokeVoid(bridge, 'start_window_move'),
    setHiddenFromCapture: (hidden) => invokeVoid(bridge, 'set_hidden_from_capture', { hidden }),
    setOpenAtLogin: (on) => invokeVoid(bridge, on ? 'plugin:autostart|enable' : 'plugin:autostart|disable'),
    broadcast: (channel, payload, to) =>
      to === undefined
        ? invokeVoid(bridge, 'plugin:event|emit', { event: channel, payload })
        : invokeVoid(bridge, 'plugin:event|emit_to', { target: to, event: channel, payload }),
    listen: (channel, handler) => onNativeEvent(bridge, channel, handler),
  };
}
