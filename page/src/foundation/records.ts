import { z } from 'zod';

// Records that native code (or its preview stand-in) hands the page. Each is
// checked where it enters, so a malformed answer fails loudly at the adapter.

export const AppConfigInfo = z.object({
  version: z.string(),
  serverUrl: z.string().nullable(),
  dataDir: z.string(),
  homeDir: z.string(),
  /** Names that lead to this machine or its network, from the hosts file (which the page cannot read). */
  machineNames: z.array(z.string()).optional(),
});
export type AppConfigInfo = z.infer<typeof AppConfigInfo>;

export const ListDirEntry = z.object({ name: z.string(), isDir: z.boolean() });
export type ListDirEntry = z.infer<typeof ListDirEntry>;

/** changedMs: the file's change time, which every change moves to now and no program can set back. */
export const FileStatEntry = z.object({ modifiedMs: z.number(), size: z.number(), changedMs: z.number().optional() });
export type FileStatEntry = z.infer<typeof FileStatEntry>;

export const Screenshot = z.object({
  mime: z.string(),
  data: z.string(),
  thumbnail: z.array(z.number()),
  pid: z.number().nullable(),
});
export type Screenshot = z.infer<typeof Screenshot>;

export const TestResult = z.object({
  kind: z.enum(['passed', 'failed', 'unavailable']),
  output: z.string(),
});
export type TestResult = z.infer<typeof TestResult>;

export const Speaker = z.enum(['you', 'them']);
export type Speaker = z.infer<typeof Speaker>;

export const TranscriptEvent = z.object({
  speaker: Speaker,
  kind: z.enum(['volatile', 'final']),
  text: z.string(),
});
export type TranscriptEvent = z.infer<typeof TranscriptEvent>;

/** The last recording's final lines as the program heard them (times in milliseconds since the epoch). */
export const HeardFinals = z.object({
  startedAt: z.number(),
  finals: z.array(z.object({ speaker: Speaker, text: z.string(), at: z.number() })),
});
export type HeardFinals = z.infer<typeof HeardFinals>;

export const CaptureStatusEvent = z.object({
  kind: z.enum(['connecting', 'connected', 'reconnecting', 'audible', 'warning', 'failed', 'stopped']),
  speaker: Speaker.optional(),
  message: z.string().optional(),
  reason: z.string().optional(),
});
export type CaptureStatusEvent = z.infer<typeof CaptureStatusEvent>;

export const CallStarted = z.object({
  kind: z.enum(['app', 'browser']),
  name: z.string(),
  exe: z.string(),
});
export type CallStarted = z.infer<typeof CallStarted>;

export const TrayAction = z.object({ kind: z.string(), id: z.string().optional() });
export type TrayAction = z.infer<typeof TrayAction>;

export const AvailableUpdate = z.object({ version: z.string(), notes: z.string().nullable() });
export type AvailableUpdate = z.infer<typeof AvailableUpdate>;

export const PreparedUpdateInfo = z.object({
  id: z.string(),
  version: z.string(),
  notes: z.string().nullable().optional(),
});
export type PreparedUpdateInfo = z.infer<typeof PreparedUpdateInfo>;

export const MicrophonePermission = z.enum(['allowed', 'denied', 'unknown']);
export type MicrophonePermission = z.infer<typeof MicrophonePermission>;

export const HttpStreamEvent = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('chunk'), data: z.string() }),
  z.object({ kind: z.literal('end') }),
  z.object({ kind: z.literal('error'), message: z.string() }),
]);
export type HttpStreamEvent = z.infer<typeof HttpStreamEvent>;

// Records the page sends; typed only, native code checks them.
export interface CaptureOptions {
  serverUrl: string;
  keyterms: string[];
  language: string;
  languageHints: string[];
}

export type InterviewAction =
  | 'toggleInterview'
  | 'interviewScreen'
  | 'interviewSolve'
  | 'interviewLength'
  | 'interviewRedo'
  | 'interviewMoreSolid'
  | 'interviewMoreTransparent';

export interface Binding {
  action: InterviewAction;
  key: string | null;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface TrayEvent {
  id: string;
  title: string;
  detail: string;
}

export interface TraySection {
  header: string;
  events: TrayEvent[];
}

export interface TrayMenu {
  tooltip: string;
  recording: boolean;
  sections: TraySection[];
  calendarConnected: boolean;
  version: string;
}

export type AudioSource = 'microphone' | 'loopback';
export type CaptureKind = 'window' | 'display';

/** Reads a snapshot or command that crossed from another page: its value, or nothing when it does not fit. */
export function readerOf<T>(schema: z.ZodType<T>): (payload: unknown) => T | undefined {
  return (payload) => {
    const parsed = schema.safeParse(payload);
    return parsed.success ? parsed.data : undefined;
  };
}

/** What `build` makes, made on the first call and kept for the calls after it. */
export function onFirstUse<T extends object>(build: () => T): () => T {
  let value: T | undefined;
  return () => (value ??= build());
}

/**
 * As `readerOf`, with the schema built when the first payload is read. In WebKit, building a window's
 * worth of schemas at load is a few milliseconds of every page's start, also of the pages that never
 * read one.
 */
export function lazyReaderOf<T>(build: () => z.ZodType<T>): (payload: unknown) => T | undefined {
  const reader = onFirstUse(() => readerOf(build()));
  return (payload) => reader()(payload);
}
