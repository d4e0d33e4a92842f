// What the interview window shows and what it may ask for: the main page sends a whole
// `InterviewSnapshot` on "interview-state" and reads the window's `InterviewCommand`s from
// "interview-command". Both are checked where they enter, since each side is a separate page.
import { z } from 'zod';
import { lazyReaderOf, onFirstUse, TestResult } from '../foundation/records';

// Built on first use: a page starts without them, and only the interview window and its commands need them.
function interviewSchemas() {
  const TabSetup = z.object({
    id: z.string(),
    kind: z.enum(['code', 'behavioral', 'general']),
    title: z.string(),
    length: z.enum(['concise', 'expanded', 'both']),
  });

  const TalkAnswer = z.object({
    kind: z.enum(['behavioral', 'system_design', 'technical', 'general']),
    concise: z.string(),
    more: z.string(),
    summary: z.array(z.string()),
    expanded: z.string(),
    conciseScript: z.string(),
    expandedScript: z.string(),
    story: z.string().optional(),
  });

  const SpokenAnswer = z.object({
    say: z.string(),
    more: z.string(),
    points: z.array(z.string()),
    script: z.string(),
  });

  const TurnState = z.discriminatedUnion('kind', [
    z.object({ kind: z.literal('streaming') }),
    z.object({ kind: z.literal('done') }),
    z.object({ kind: z.literal('incomplete'), missing: z.array(z.string()) }),
    z.object({ kind: z.literal('failed'), message: z.string() }),
    z.object({ kind: z.literal('cancelled') }),
  ]);

  const InterviewTurn = z.object({
    id: z.string(),
    question: z.string(),
    withScreen: z.boolean(),
    reply: z.discriminatedUnion('kind', [
      z.object({ kind: z.literal('talk'), answer: TalkAnswer }),
      z.object({ kind: z.literal('spoken'), answer: SpokenAnswer }),
    ]),
    state: TurnState,
  });

  const InterviewTab = z.object({ setup: TabSetup, turns: z.array(InterviewTurn), draft: z.string() });

  const CodeGuide = z.object({
    language: z.string(),
    sayFirst: z.string(),
    walkthrough: z.string(),
    changes: z.string(),
    fileName: z.string(),
    file: z.string(),
    script: z.string(),
    complete: z.boolean(),
    clarification: z.boolean(),
  });

  const TestState = z.union([z.object({ kind: z.enum(['notRun', 'running', 'repairing']) }), TestResult]);

  /** A solution version as the window sees it: never with its screenshots' data. */
  const WindowVersion = z.object({
    guide: CodeGuide,
    screenshots: z.array(z.never()),
    newDetail: z.string().optional(),
    at: z.string(),
    tests: TestState,
    repaired: z.boolean(),
  });

  const WindowSolution = z.object({
    versions: z.array(WindowVersion),
    currentVersionIndex: z.number().int().optional(),
    generating: z.boolean(),
    showsWalkthrough: z.boolean(),
    error: z.string().optional(),
  });

  const InterviewSnapshot = z.object({
    active: z.boolean(),
    tabs: z.array(InterviewTab),
    selectedID: z.string(),
    solutions: z.record(z.string(), WindowSolution),
    tray: z.array(z.object({ id: z.string() })),
    trayNote: z.string().optional(),
    useScreen: z.boolean(),
    listening: z.object({ tab: z.string(), words: z.string() }).optional(),
    theySaid: z.string().optional(),
    recording: z.boolean(),
    pendingDetail: z.object({ tab: z.string(), text: z.string() }).optional(),
    personaName: z.string().optional(),
    personas: z.array(z.string()),
    /** Capture protection is in force (not merely asked for). */
    hidden: z.boolean(),
    /** Why capture protection was refused, when it was. */
    hiddenRefusal: z.string().optional(),
    repoCount: z.number(),
    opacity: z.number(),
    keepTextSolid: z.boolean(),
    clickThrough: z.boolean(),
  });

  const id = z.string();
  const InterviewCommand = z.discriminatedUnion('kind', [
    z.object({ kind: z.literal('select'), id }),
    z.object({ kind: z.literal('addTab'), id }),
    z.object({ kind: z.literal('removeTab'), id }),
    z.object({ kind: z.literal('newChat'), id }),
    z.object({ kind: z.literal('answerThis'), id }),
    z.object({ kind: z.literal('send'), id }),
    z.object({ kind: z.literal('draft'), id, text: z.string() }),
    z.object({ kind: z.literal('length'), id, length: z.enum(['concise', 'expanded', 'both']) }),
    z.object({ kind: z.literal('stop'), id }),
    z.object({ kind: z.literal('solve'), id }),
    z.object({ kind: z.literal('retryCode'), id }),
    z.object({ kind: z.literal('copyCode'), id }),
    z.object({ kind: z.literal('listen'), id }),
    z.object({ kind: z.literal('walkthrough'), id }),
    z.object({ kind: z.literal('ask'), id, text: z.string() }),
    z.object({ kind: z.literal('retry'), id, turn: z.string() }),
    z.object({ kind: z.literal('version'), id, index: z.number().int().nonnegative() }),
    z.object({ kind: z.literal('removeShot'), id }),
    z.object({ kind: z.literal('screen'), on: z.boolean() }),
    z.object({ kind: z.literal('hidden'), on: z.boolean() }),
    z.object({ kind: z.literal('mode'), name: z.string().optional() }),
    z.object({ kind: z.literal('addScreen') }),
    z.object({ kind: z.literal('collect') }),
    z.object({ kind: z.literal('redo') }),
    z.object({ kind: z.literal('keepVersion') }),
    z.object({ kind: z.literal('record') }),
    z.object({ kind: z.literal('close') }),
  ]);
  return { InterviewCommand, InterviewSnapshot, InterviewTab, InterviewTurn, TestState, WindowSolution, WindowVersion };
}
type Schemas = ReturnType<typeof interviewSchemas>;
const schemas = onFirstUse(interviewSchemas);

export type WindowTurn = z.infer<Schemas['InterviewTurn']>;
export type WindowTab = z.infer<Schemas['InterviewTab']>;
export type WindowTestState = z.infer<Schemas['TestState']>;
export type WindowVersion = z.infer<Schemas['WindowVersion']>;
export type WindowSolution = z.infer<Schemas['WindowSolution']>;
export type InterviewSnapshot = z.infer<Schemas['InterviewSnapshot']>;
export type InterviewCommand = z.infer<Schemas['InterviewCommand']>;

export const readInterviewSnapshot = lazyReaderOf(() => schemas().InterviewSnapshot);
export const readInterviewCommand = lazyReaderOf(() => schemas().InterviewCommand);
