// Personas (who the assistant speaks as) and briefs (ready-made call
// purposes), read from "personas.json" and "briefs.json". The page never
// writes them: they change by hand or through sync, so anything may be in them.

import { newId } from '../../foundation/ids';
import { BRIEFS_FILE, PERSONAS_FILE } from '../record';
import { readFile, type KnowledgeFiles } from './knowledgeFiles';
import { parseJsonOrUndefined } from './quickPrompts';

export interface Persona {
  readonly id?: string;
  readonly name: string;
  readonly instructions?: string;
  /** Keys Norvu does not know are kept as found. */
  readonly [key: string]: unknown;
}

export interface Brief {
  readonly id?: string;
  readonly name: string;
  /** The call's purpose, which becomes the live call's brief. */
  readonly intent?: string;
  /** A persona name. */
  readonly persona?: string;
  /** A knowledge pack name. */
  readonly pack?: string;
  /** A note template name. */
  readonly template?: string;
  readonly [key: string]: unknown;
}

/** The persona that also switches the interview copilot on. */
export const INTERVIEW_PERSONA_NAME = 'Interview candidate';

export const DEFAULT_PERSONAS: readonly Persona[] = [
  [
    'Sales',
    "You're a sharp, friendly seller. Lead with the customer's problem, quantify value, handle objections calmly, and always move toward a concrete next step.",
  ],
  [
    'Discovery',
    "You're running discovery. Ask open questions, dig one level deeper on pain, budget, timeline, and who decides. Talk less than they do.",
  ],
  [
    INTERVIEW_PERSONA_NAME,
    "You're the candidate in a job interview. Answer the question directly. Tell a relevant story naturally only when asked for a past experience; answer hypothetical questions with what you'd do and why. Use only supported facts and numbers, and ask thoughtful questions about the team.",
  ],
  [
    'Technical expert',
    "You're a senior engineer. Explain precisely, name tradeoffs, give concrete examples, and say plainly when something is unknown.",
  ],
  [
    'Investor pitch',
    "You're a founder pitching. Be confident and specific: traction, market, why now, why us. Turn tough questions into strengths without dodging.",
  ],
  [
    'Customer success',
    "You're a customer success lead. Empathize first, confirm the issue, give a clear fix or next step, and set expectations honestly.",
  ],
].map(([name = '', instructions = '']) => ({ id: newId(), name, instructions }));

export const DEFAULT_BRIEFS: readonly Brief[] = [
  {
    id: newId(),
    name: 'First sales call',
    intent: 'First call with a prospect. Learn their workflow and pain, show how we help, and book a follow-up demo.',
    persona: 'Discovery',
    pack: 'Sales',
    template: 'Sales discovery',
  },
  {
    id: newId(),
    name: 'Demo',
    intent:
      'Product demo for an interested prospect. Tie every feature to a problem they mentioned and agree on next steps.',
    persona: 'Sales',
    pack: 'Sales',
  },
  {
    id: newId(),
    name: 'Job interview',
    intent: 'Interview for a role I want. Come across as sharp and genuine, and learn whether the team is a fit.',
    persona: INTERVIEW_PERSONA_NAME,
    template: 'Job interview',
  },
  {
    id: newId(),
    name: '1:1',
    intent: 'Regular 1:1. Share progress, raise blockers, and leave with clear priorities.',
    template: '1:1',
  },
];

/**
 * The entries of a list file, each with its known text fields checked: a
 * field of another type (a number, an object, null) is treated as absent so
 * it can neither crash a view nor reach a prompt as "undefined". Any entry
 * without a text name makes the whole file unusable (null).
 */
function namedEntries(text: string, textFields: readonly string[]): Record<string, unknown>[] | null {
  const json = parseJsonOrUndefined(text);
  if (!Array.isArray(json)) return null;
  const entries: Record<string, unknown>[] = [];
  for (const item of json as unknown[]) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) return null;
    const entry: Record<string, unknown> = { ...(item as Record<string, unknown>) };
    if (typeof entry['name'] !== 'string') return null;
    for (const field of textFields) {
      if (field in entry && typeof entry[field] !== 'string') delete entry[field];
    }
    entries.push(entry);
  }
  return entries;
}

export function parsePersonas(text: string | null | undefined): Persona[] {
  const entries = text ? namedEntries(text, ['id', 'instructions']) : null;
  return entries ? (entries as Persona[]) : [...DEFAULT_PERSONAS];
}

export function parseBriefs(text: string | null | undefined): Brief[] {
  const entries = text ? namedEntries(text, ['id', 'intent', 'persona', 'pack', 'template']) : null;
  return entries ? (entries as Brief[]) : [...DEFAULT_BRIEFS];
}

// Both lists are only read, so a file that cannot be read gives the defaults like an unusable one.
async function readListText(files: Pick<KnowledgeFiles, 'readText'>, path: string): Promise<string | undefined> {
  const read = await readFile(files, path);
  return read.ok ? read.text : undefined;
}

export async function readPersonas(files: Pick<KnowledgeFiles, 'readText'>): Promise<Persona[]> {
  return parsePersonas(await readListText(files, PERSONAS_FILE));
}

export async function readBriefs(files: Pick<KnowledgeFiles, 'readText'>): Promise<Brief[]> {
  return parseBriefs(await readListText(files, BRIEFS_FILE));
}
