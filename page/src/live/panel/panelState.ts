// What the side panel shows and what it may ask for: the main page sends a whole `PanelSnapshot` on
// "panel-state" and reads the panel's `PanelCommand`s from "panel-command". Both are checked where
// they enter, since each side is a separate page.
import { z } from 'zod';
import { lazyReaderOf, onFirstUse } from '../../foundation/records';

const REFINEMENTS = ['Shorter', 'Simpler', 'More confident', 'Rephrase'] as const;

const bare = <K extends string>(kind: K) => z.object({ kind: z.literal(kind) });

// Built on first use: a page starts without them, and only the panel and its commands need them.
function panelSchemas() {
  const Suggestion = z.object({
    say: z.string(),
    more: z.string(),
    notes: z.array(z.string()),
    sources: z.array(z.string()),
    code: z.string(),
  });

  const SuggestionState = z.discriminatedUnion('kind', [
    z.object({ kind: z.literal('none') }),
    z.object({ kind: z.literal('thinking'), question: z.string().optional() }),
    z.object({
      kind: z.literal('showing'),
      suggestion: Suggestion,
      question: z.string().optional(),
      done: z.boolean(),
    }),
    z.object({ kind: z.literal('failed'), message: z.string() }),
  ]);

  const PanelLine = z.object({
    id: z.string(),
    speaker: z.enum(['you', 'them']),
    finalText: z.string(),
    volatileText: z.string(),
    isQuestion: z.boolean(),
  });

  const PanelChatMessage = z.object({
    id: z.string(),
    role: z.enum(['user', 'assistant']),
    text: z.string(),
    citations: z.array(z.string()),
    streaming: z.boolean(),
    error: z.boolean(),
    failure: z.string().optional(),
  });

  const PanelSnapshot = z.object({
    recording: z.boolean(),
    starting: z.boolean(),
    unsavedCall: z.boolean(),
    savingCall: z.boolean(),
    status: z.object({
      kind: z.enum(['idle', 'preparing', 'listening', 'failed']),
      since: z.number().optional(),
      step: z.string().optional(),
      message: z.string().optional(),
    }),
    title: z.string(),
    suggestion: SuggestionState,
    shownCount: z.number(),
    historyIndex: z.number().optional(),
    lines: z.array(PanelLine),
    themName: z.string().optional(),
    heardThem: z.boolean(),
    warning: z.string().optional(),
    copyError: z.string().optional(),
    liveNotes: z.string(),
    liveNotesUpdatedAt: z.number().optional(),
    notes: z.string(),
    brief: z.string(),
    briefs: z.array(z.string()),
    personas: z.array(z.string()),
    personaName: z.string().optional(),
    prompts: z.array(z.object({ title: z.string(), text: z.string() })),
    chat: z.object({
      messages: z.array(PanelChatMessage),
      streaming: z.boolean(),
      starters: z.array(z.string()),
    }),
    /** failure: why its notes could not be written, as the call page says it. */
    saved: z
      .object({ id: z.string(), title: z.string(), writing: z.boolean(), failure: z.string().optional() })
      .optional(),
    next: z.object({ title: z.string(), start: z.number(), end: z.number() }).optional(),
    liveAssistant: z.boolean(),
    autoListen: z.boolean(),
    pinned: z.boolean(),
    opacity: z.number(),
    clickThrough: z.boolean(),
    keepTextSolid: z.boolean(),
    panelBackground: z.enum(['frosted', 'clear']),
    citedTitles: z.record(z.string(), z.string()),
    nudge: z.object({ kind: z.enum(['longTurn', 'unanswered']), message: z.string() }).optional(),
  });

  const PanelCommand = z.discriminatedUnion('kind', [
    bare('retrySave'),
    bare('start'),
    bare('stop'),
    bare('suggestNow'),
    z.object({ kind: z.literal('ask'), title: z.string(), text: z.string() }),
    z.object({ kind: z.literal('refine'), refinement: z.enum(REFINEMENTS) }),
    bare('dismiss'),
    z.object({ kind: z.literal('browse'), step: z.union([z.literal(-1), z.literal(1)]) }),
    bare('bookmark'),
    z.object({ kind: z.literal('setNotes'), text: z.string() }),
    z.object({ kind: z.literal('setBrief'), text: z.string() }),
    z.object({ kind: z.literal('applyBrief'), name: z.string() }),
    z.object({ kind: z.literal('selectPersona'), name: z.string().optional() }),
    z.object({ kind: z.literal('chatSend'), text: z.string() }),
    bare('chatClear'),
    bare('chatStop'),
    bare('openMeeting'),
    z.object({ kind: z.literal('openCall'), id: z.string() }),
    bare('openNext'),
    bare('dismissNudge'),
    bare('answerNudge'),
    z.object({ kind: z.literal('setAssistant'), on: z.boolean() }),
    z.object({ kind: z.literal('setPinned'), pinned: z.boolean() }),
  ]);

  const SentPanelSnapshot = PanelSnapshot.extend({
    linesFrom: z.number().int().min(0).optional(),
    lineCount: z.number().int().min(0).optional(),
  });
  return { PanelChatMessage, PanelCommand, PanelLine, PanelSnapshot, SentPanelSnapshot };
}
type Schemas = ReturnType<typeof panelSchemas>;
const schemas = onFirstUse(panelSchemas);

export type PanelLine = z.infer<Schemas['PanelLine']>;
export type PanelChatMessage = z.infer<Schemas['PanelChatMessage']>;
export type PanelSnapshot = z.infer<Schemas['PanelSnapshot']>;
export type PanelCommand = z.infer<Schemas['PanelCommand']>;
/**
 * A snapshot as it travels. Late in a long call the lines are most of it, and only the last few
 * change: `lines` then holds the lines from `linesFrom` on, the panel keeps the ones before from the
 * snapshots it already has, and `lineCount` says how many there are in all. Without `linesFrom` the
 * lines are all there.
 */
export type SentPanelSnapshot = z.infer<Schemas['SentPanelSnapshot']>;

/** What the panel shows before its first snapshot arrives. */
export const initialPanelState: PanelSnapshot = {
  recording: false,
  starting: false,
  unsavedCall: false,
  savingCall: false,
  status: { kind: 'idle' },
  title: 'norvu',
  suggestion: { kind: 'none' },
  shownCount: 0,
  lines: [],
  heardThem: false,
  liveNotes: '',
  notes: '',
  brief: '',
  briefs: [],
  personas: [],
  prompts: [],
  chat: { messages: [], streaming: false, starters: [] },
  liveAssistant: true,
  autoListen: true,
  pinned: true,
  opacity: 0.92,
  clickThrough: true,
  keepTextSolid: true,
  panelBackground: 'clear',
  citedTitles: {},
};

/** A command from the panel's page, or nothing when it does not read as one. */
export const readPanelCommand = lazyReaderOf(() => schemas().PanelCommand);
const readSent = lazyReaderOf(() => schemas().SentPanelSnapshot);

/**
 * A snapshot from the main page over the one the panel shows: nothing when it does not read as one,
 * "resend" when its lines do not join the ones the panel holds (the panel then asks for all of them).
 */
export function readPanelSnapshot(payload: unknown, current: PanelSnapshot): PanelSnapshot | 'resend' | undefined {
  const sent = readSent(payload);
  if (!sent) return undefined;
  const { linesFrom = 0, lineCount, ...snapshot } = sent;
  if (linesFrom > current.lines.length) return 'resend';
  const lines = linesFrom === 0 ? snapshot.lines : [...current.lines.slice(0, linesFrom), ...snapshot.lines];
  if (lineCount !== undefined && lines.length !== lineCount) return 'resend';
  return { ...snapshot, lines };
}
