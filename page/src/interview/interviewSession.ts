// A call's interview session: the answered questions and solution versions of every tab and the
// repository files the user added, as kept in the call's "interview.json" beside its "call.json".
import { isoSeconds, newId } from '../foundation/ids';
import { writeCallJson, type WritableJson } from '../library/record';
import { emptyCodeGuide, isEmptyGuide, type CodeGuide } from './codeGuide';
import { isAnsweredTurn } from './copilotState';
import {
  newSetup,
  type AnswerLength,
  type InterviewTab,
  type InterviewTurn,
  type SolutionVersion,
  type TabKind,
  type TabSetup,
  type TabSolution,
  type TurnReply,
  type TurnState,
} from './copilotTypes';
import type { MergedFile } from './repoPages';
import { emptySpokenAnswer, type SpokenAnswer } from './spokenAnswer';
import { emptyTalkAnswer, type TalkAnswer, type TalkKind } from './talkAnswer';

/** A solution version as saved: no screenshots (their file names instead), no tests. */
export interface SavedGuide {
  guide: CodeGuide;
  newDetail?: string;
  ask?: string;
  sourceTranscript?: string;
  sourceScreenshotCount?: number;
  /** File names of its kept screenshots in the call's folder. */
  screenshots: string[];
  /** ISO 8601 UTC without milliseconds. */
  at: string;
}

export interface SessionTab {
  setup: TabSetup;
  turns: InterviewTurn[];
  guides: SavedGuide[];
}

export interface SessionRepository {
  files: { path: string; lineCount: number }[];
  /** The approved files in full, kept only with the screenshots. */
  source?: { files: MergedFile[] };
}

export interface InterviewSession {
  tabs: SessionTab[];
  repository?: SessionRepository;
}

/** Names a kept version's screenshots (and keeps their pictures), or answers none. */
export type ScreenshotNamer = (version: SolutionVersion) => string[];

/** The tabs worth saving: each with its answered turns or a solution with a guide. */
export function sessionFromCopilot(
  tabs: readonly InterviewTab[],
  solutions: ReadonlyMap<string, TabSolution>,
  namer: ScreenshotNamer,
): SessionTab[] {
  const saved: SessionTab[] = [];
  for (const tab of tabs) {
    const turns = tab.turns.filter(isAnsweredTurn).map((turn) => structuredClone(turn));
    const versions = (solutions.get(tab.setup.id)?.versions ?? []).filter((version) => !isEmptyGuide(version.guide));
    const guides = versions.map((version): SavedGuide => ({
      guide: { ...version.guide },
      newDetail: version.newDetail,
      ask: version.ask,
      sourceTranscript: version.sourceTranscript,
      sourceScreenshotCount: version.sourceScreenshotCount ?? version.screenshots.length,
      screenshots: namer(version),
      at: isoSeconds(new Date(version.at)),
    }));
    if (turns.length > 0 || guides.length > 0) saved.push({ setup: { ...tab.setup }, turns, guides });
  }
  return saved;
}

function replyJson(reply: TurnReply): WritableJson {
  const answer = reply.answer as unknown as WritableJson;
  return reply.kind === 'talk' ? { talk: { _0: answer } } : { spoken: { _0: answer } };
}

function stateJson(state: TurnState): WritableJson {
  switch (state.kind) {
    case 'incomplete':
      return { incomplete: { _0: state.missing } };
    case 'failed':
      return { failed: { _0: state.message } };
    default:
      return { [state.kind]: {} };
  }
}

/** The file's text: sorted keys, "/" escaped, as every call file is written. */
export function sessionText(session: InterviewSession): string {
  const value = {
    tabs: session.tabs.map((tab) => ({
      setup: { ...tab.setup },
      turns: tab.turns.map((turn) => ({
        id: turn.id,
        question: turn.question,
        withScreen: turn.withScreen,
        reply: replyJson(turn.reply),
        state: stateJson(turn.state),
      })),
      guides: tab.guides.map((guide) => ({ ...guide, guide: { ...guide.guide } })),
    })),
    repository: session.repository as unknown as WritableJson,
  };
  return writeCallJson(value);
}

// Reading.

type Json = Record<string, unknown>;

function fail(text: string): never {
  throw new Error(text);
}

function object(value: unknown): Json {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) fail('Invalid interview session');
  return value as Json;
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isWhole = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter(isText) : []);

const TAB_KINDS: readonly TabKind[] = ['code', 'behavioral', 'general'];
const LENGTHS: readonly AnswerLength[] = ['concise', 'expanded', 'both'];
const TALK_KINDS: readonly TalkKind[] = ['behavioral', 'system_design', 'technical', 'general'];

/** The saved members laid over the empty value: each taken only when it has the empty value's type. */
function laidOver<T extends object>(empty: T, saved: Json): T {
  const base = { ...empty } as Record<string, unknown>;
  const out: Record<string, unknown> = { ...base };
  for (const [key, model] of Object.entries(base)) {
    const value = saved[key];
    if (Array.isArray(model)) {
      if (Array.isArray(value)) out[key] = texts(value);
    } else if (typeof value === typeof model) out[key] = value;
  }
  return out as T;
}

function talkAnswer(saved: Json): TalkAnswer {
  const answer = laidOver(emptyTalkAnswer, saved);
  const kind = TALK_KINDS.includes(answer.kind) ? answer.kind : emptyTalkAnswer.kind;
  return isText(saved.story) ? { ...answer, kind, story: saved.story } : { ...answer, kind };
}

const spokenAnswer = (saved: Json): SpokenAnswer => laidOver(emptySpokenAnswer, saved);

function readSetup(value: unknown): TabSetup {
  const setup = object(value);
  const { id, kind, title, length } = setup;
  if (!isText(id) || !TAB_KINDS.includes(kind as TabKind) || !isText(title)) fail('Invalid interview tab');
  return {
    id,
    kind: kind as TabKind,
    title,
    length: LENGTHS.includes(length as AnswerLength) ? (length as AnswerLength) : 'both',
  };
}

function readReply(value: unknown): TurnReply {
  const reply = object(value);
  if ('talk' in reply) return { kind: 'talk', answer: talkAnswer(object(object(reply.talk)._0 ?? {})) };
  if ('spoken' in reply) return { kind: 'spoken', answer: spokenAnswer(object(object(reply.spoken)._0 ?? {})) };
  return fail('Invalid interview reply');
}

function readState(value: unknown): TurnState {
  const state = object(value);
  const [kind] = Object.keys(state);
  const inner = state[kind ?? ''];
  const payload = typeof inner === 'object' && inner !== null ? (inner as Json)._0 : undefined;
  switch (kind) {
    case 'done':
    case 'cancelled':
    case 'streaming':
      return { kind };
    case 'incomplete':
      return { kind, missing: texts(payload) };
    case 'failed':
      return { kind, message: isText(payload) ? payload : "Couldn't answer." };
    default:
      return fail('Invalid interview state');
  }
}

function readTurn(value: unknown): InterviewTurn {
  const turn = object(value);
  if (!isText(turn.id) || !isText(turn.question)) fail('Invalid interview turn');
  return {
    id: turn.id,
    question: turn.question,
    withScreen: turn.withScreen === true,
    reply: readReply(turn.reply),
    state: readState(turn.state),
  };
}

function readGuide(value: unknown): SavedGuide {
  const entry = object(value);
  const guide = laidOver(emptyCodeGuide, object(entry.guide));
  const { at, sourceTranscript, sourceScreenshotCount } = entry;
  if (!isText(at) || Number.isNaN(Date.parse(at))) fail('Invalid interview guide date');
  if (sourceTranscript !== undefined && !isText(sourceTranscript)) fail('Invalid interview source transcript');
  if (sourceScreenshotCount !== undefined && !isWhole(sourceScreenshotCount))
    fail('Invalid interview source screenshots');
  return {
    guide,
    newDetail: isText(entry.newDetail) ? entry.newDetail : undefined,
    ask: isText(entry.ask) ? entry.ask : undefined,
    sourceTranscript,
    sourceScreenshotCount,
    screenshots: texts(entry.screenshots),
    at,
  };
}

function readTab(value: unknown): SessionTab {
  const tab = object(value);
  if (!Array.isArray(tab.turns) || !Array.isArray(tab.guides)) fail('Invalid interview tab');
  return { setup: readSetup(tab.setup), turns: tab.turns.map(readTurn), guides: tab.guides.map(readGuide) };
}

const isRange = (value: unknown): boolean =>
  Array.isArray(value) && value.length === 2 && isWhole(value[0]) && isWhole(value[1]) && value[0] <= value[1];

function readSourceFile(value: unknown): MergedFile {
  const file = object(value);
  const { path, lineCount, text, hasUnnumberedPages, missing, conflicts } = file;
  const valid =
    isText(path) &&
    isWhole(lineCount) &&
    isText(text) &&
    typeof hasUnnumberedPages === 'boolean' &&
    Array.isArray(missing) &&
    missing.every(isRange) &&
    Array.isArray(conflicts) &&
    conflicts.every(isWhole);
  if (!valid) fail('Invalid repository source file');
  return {
    path,
    lineCount,
    text,
    hasUnnumberedPages,
    missing: (missing as [number, number][]).map(([a, b]) => [a, b]),
    conflicts: [...(conflicts as number[])],
  };
}

function readRepository(value: unknown): SessionRepository | undefined {
  if (value === undefined || value === null) return undefined;
  const repository = object(value);
  if (!Array.isArray(repository.files)) fail('Invalid repository');
  const files = repository.files.map((entry) => {
    const file = object(entry);
    if (!isText(file.path) || !isWhole(file.lineCount)) fail('Invalid repository file');
    return { path: file.path, lineCount: file.lineCount };
  });
  if (repository.source === undefined || repository.source === null) return { files };
  const source = object(repository.source);
  if (!Array.isArray(source.files)) fail('Invalid repository source');
  return { files, source: { files: source.files.map(readSourceFile) } };
}

/** The earlier form: a `talk` list of {question, answer} and a `guides` list, without tabs. */
function readEarlierTabs(whole: Json): SessionTab[] {
  const { talk, guides } = whole;
  if (!Array.isArray(talk) && !Array.isArray(guides)) fail('Invalid interview session');
  const tabs: SessionTab[] = [];
  if (Array.isArray(guides) && guides.length > 0)
    tabs.push({ setup: newSetup('code'), turns: [], guides: guides.map(readGuide) });
  if (Array.isArray(talk) && talk.length > 0) {
    const turns = talk.map((value): InterviewTurn => {
      const entry = object(value);
      const answer = entry.answer === undefined || entry.answer === null ? {} : object(entry.answer);
      return {
        id: newId(),
        question: isText(entry.question) ? entry.question : '',
        withScreen: false,
        reply: { kind: 'talk', answer: talkAnswer(answer) },
        state: { kind: 'done' },
      };
    });
    tabs.push({ setup: newSetup('behavioral'), turns, guides: [] });
  }
  return tabs;
}

/** Reads a call's "interview.json"; a file of the wrong shape fails with a short reason. */
export function parseSession(text: string): InterviewSession {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    fail('Invalid interview session');
  }
  const whole = object(value);
  const tabs = Array.isArray(whole.tabs) ? whole.tabs.map(readTab) : readEarlierTabs(whole);
  const repository = readRepository(whole.repository);
  return repository ? { tabs, repository } : { tabs };
}
