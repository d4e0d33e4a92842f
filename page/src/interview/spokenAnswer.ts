// Reads a spoken answer of the code and chat tabs (SAY / MORE / POINTS, and SCRIPT when the user's
// speaking style asks for one). Lenient like the behavioural parser, but strict about its points:
// the first line after POINTS that is no point ends the answer, so trailing chatter is dropped.

import { splitLines } from '../text/lines';
import { findLabel, isPartialLabel, joinParagraphs, plainMath } from './replyLines';

export interface SpokenAnswer {
  readonly say: string;
  readonly more: string;
  readonly points: readonly string[];
  readonly script: string;
}

export const emptySpokenAnswer: SpokenAnswer = { say: '', more: '', points: [], script: '' };

type Section = 'say' | 'more' | 'points' | 'script';

const SECTIONS: Readonly<Record<string, Section>> = { SAY: 'say', MORE: 'more', POINTS: 'points', SCRIPT: 'script' };
const LABELS = Object.keys(SECTIONS);
const FENCE = '```';
const BULLET = /^[-•*][ \t]/u;
const NUMBERED = /^\d+[.)]\s/u;

interface SpokenState {
  section: Section;
  fenced: boolean;
  listSeen: boolean;
  readonly sections: Record<Section, string[]>;
}

/** Takes a line of the points list; false when the line is no point, which ends the answer. */
function pointLine(state: SpokenState, line: string): boolean {
  const points = state.sections.points;
  const text = line.trimStart();
  if (text.startsWith(FENCE)) {
    state.fenced = !state.fenced;
    points.push(line);
  } else if (state.fenced) {
    points.push(line);
  } else if (text === '') {
    // Blank lines between points are consumed.
  } else if (BULLET.test(text)) {
    const point = text.slice(1).trim();
    if (point.startsWith(FENCE)) state.fenced = true;
    // A marker whose text has not arrived yet shows no empty point.
    if (point !== '') points.push(point);
    state.listSeen = true;
  } else if (NUMBERED.test(text)) {
    points.push(line);
    state.listSeen = true;
  } else if (state.listSeen && /^\s/u.test(line)) {
    // An indented continuation of the point above.
    points.push(line);
  } else {
    return false;
  }
  return true;
}

export function parseSpokenAnswer(text: string): SpokenAnswer {
  const lines = splitLines(text);
  const state: SpokenState = {
    section: 'say',
    fenced: false,
    listSeen: false,
    sections: { say: [], more: [], points: [], script: [] },
  };
  for (let index = 0; index < lines.length; index++) {
    const line = lines[index] ?? '';
    if (state.section === 'points') {
      if (pointLine(state, line)) continue;
      break;
    }
    if (index === lines.length - 1 && isPartialLabel(line, LABELS)) continue;
    const trimmed = line.trim();
    const bare = trimmed.replaceAll('**', '');
    const found = findLabel(bare, LABELS);
    const section = found && SECTIONS[found.label];
    if (!found || !section) {
      state.sections[state.section].push(trimmed);
      continue;
    }
    const { value } = found;
    state.section = section;
    if (value === '') continue;
    if (section !== 'points') state.sections[section].push(value);
    else if (!pointLine(state, value)) break;
  }
  const { sections } = state;
  return {
    say: joinParagraphs(sections.say),
    more: joinParagraphs(sections.more),
    points: sections.points.map(plainMath),
    script: joinParagraphs(sections.script),
  };
}
