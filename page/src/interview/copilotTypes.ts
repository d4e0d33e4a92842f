// The interview copilot's records: its tabs and their turns, the solution versions of a code tab
// with their test state, the screenshots of the tray, and the options the main page builds it with.
import { newId } from '../foundation/ids';
import type { Screenshot, TestResult } from '../foundation/records';
import type { TranscriptModel } from '../text/transcriptModel';
import type { CodeGuide } from './codeGuide';
import type { InterviewProfile } from './interviewProfile';
import type { ModelStream } from './interviewModelStream';
import type { SpokenAnswer } from './spokenAnswer';
import type { TalkAnswer } from './talkAnswer';

export type TabKind = 'code' | 'behavioral' | 'general';
export type AnswerLength = 'concise' | 'expanded' | 'both';

/** A tab's lasting settings; saved with sessions and meeting marks. */
export interface TabSetup {
  id: string;
  kind: TabKind;
  title: string;
  length: AnswerLength;
}

export const tabTitles: Readonly<Record<TabKind, string>> = {
  code: 'Code & system design',
  behavioral: 'Behavioral',
  general: 'Chat',
};

export function newSetup(kind: TabKind): TabSetup {
  return { id: newId(), kind, title: tabTitles[kind], length: 'both' };
}

/** A copy of a tab's setup with a new id, titled with its kind's title and the first number from 2 not yet used. */
export function copiedSetup(setups: readonly TabSetup[], setup: TabSetup): TabSetup {
  const kindTitle = tabTitles[setup.kind];
  const titles = new Set(setups.map((each) => each.title));
  let n = 2;
  while (titles.has(`${kindTitle} ${n}`)) n += 1;
  return { ...setup, id: newId(), title: `${kindTitle} ${n}` };
}

/** The interview tabs of a new copilot: one code tab, then one behavioral tab. */
export function newTabSetup(): TabSetup[] {
  return [newSetup('code'), newSetup('behavioral')];
}

export type TurnReply = { kind: 'talk'; answer: TalkAnswer } | { kind: 'spoken'; answer: SpokenAnswer };

export type TurnState =
  | { kind: 'streaming' }
  | { kind: 'done' }
  | { kind: 'incomplete'; missing: string[] }
  | { kind: 'failed'; message: string }
  | { kind: 'cancelled' };

export interface InterviewTurn {
  id: string;
  question: string;
  /** A display capture went with the question. */
  withScreen: boolean;
  reply: TurnReply;
  state: TurnState;
}

export interface InterviewTab {
  setup: TabSetup;
  turns: InterviewTurn[];
  draft: string;
}

/** A screenshot of the tray, as capture_screen answered it, with an id of its own. */
export type TrayShot = Screenshot & { id: string };

/** A version's tests: not run, running, being repaired after a failure, or the run's result. */
export type TestState = { kind: 'notRun' } | { kind: 'running' } | { kind: 'repairing' } | TestResult;

export interface SolutionVersion {
  guide: CodeGuide;
  /** The screenshots it was solved from (none once reopened from a saved session). */
  screenshots: TrayShot[];
  /** The requirement a redo added. */
  newDetail?: string;
  /** The typed or combined request. */
  ask?: string;
  /** The transcript sent with it. */
  sourceTranscript?: string;
  sourceScreenshotCount?: number;
  /** ISO 8601 time of its start. */
  at: string;
  tests: TestState;
  /** A repaired file passed its tests. */
  repaired: boolean;
}

export interface TabSolution {
  versions: SolutionVersion[];
  /** Absent shows the newest version. */
  currentVersionIndex?: number;
  generating: boolean;
  showsWalkthrough: boolean;
  error?: string;
}

/** A repository file handed over by the collector. */
export interface ContextFile {
  path: string;
  text: string;
}

/** Options read at each use: they follow the call, the profile and the preferences. */
export interface CopilotOptions {
  /** The interview profile, with the marked meeting's role in place. */
  profile(): InterviewProfile;
  transcript(): Pick<TranscriptModel, 'recentText' | 'lines'>;
  /** The live call's persona instructions. */
  persona(): string | undefined;
  talkModel(): string | undefined;
  codeModel(): string | undefined;
  fallbackModel(): string | undefined;
  stream: ModelStream;
  /** The isolated test run; without it versions stay untested. */
  runTests?(source: string, language: string): Promise<TestResult>;
}

/** Who may still write into the store: the tab, the copilot's session and the tab's epoch. */
export interface GenerationToken {
  id: string;
  session: number;
  epoch: number;
}

export const copilotLimits = {
  trayShots: 4,
  solveTranscript: 8_000,
  problemWords: 8,
  detailGapMs: 20_000,
  solveTokens: 8_192,
  talkTokens: 4_096,
  spokenTokens: 2_048,
  listenEveryMs: 150,
  defaultModel: 'gemini-flash-latest',
} as const;

export const copilotTexts = {
  noProblem: "There's no problem to solve yet. Add a screen, type it in, or wait until they've described it.",
  reattach: 'Reattach the original problem screens with Add screen, then send the missing detail again.',
  taskLost:
    "The original problem wasn't saved. Add the original screen and send your detail again, or start a new solve.",
  emptySolution: 'The solution came back empty. Try again.',
  cutBeforeCode: 'The reply was cut off before the code. Try again.',
  cutInCode: 'The reply was cut off before the code was complete. Try again.',
  emptyAnswer: 'The answer came back empty. Try again.',
  sameScreen: "That looked the same as the last one, so it wasn't added. Scroll, then add again.",
  captureFailed: "Couldn't capture the screen. Try again.",
  testStartFailed: "Couldn't start an isolated test.",
} as const;

/** The note on a guide that came back without some of its parts, or nothing. */
export function missingPartsNote(missing: readonly string[]): string | undefined {
  return missing.length === 0 ? undefined : `It came back without ${missing.join(' and ')}. Try again.`;
}

export function keptScreensNote(count: number): string {
  return `Kept the latest ${count} screens.`;
}
