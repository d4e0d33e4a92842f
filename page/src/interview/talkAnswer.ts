// Reads a behavioural answer (CONCISE / MORE / KIND / STORY / SUMMARY / EXPANDED). Lenient: labels in
// any case, bold marks and list markers ignored, missing fields left empty. It runs again on the
// whole text after every streamed chunk, so a label still arriving on the last line is skipped.

import { splitLines } from '../text/lines';
import { findLabel, isPartialLabel, joinParagraphs, plainMath } from './replyLines';

export type TalkKind = 'behavioral' | 'system_design' | 'technical' | 'general';

/** A behavioural answer; its keys are saved with interview sessions. */
export interface TalkAnswer {
  readonly kind: TalkKind;
  readonly concise: string;
  readonly more: string;
  readonly summary: readonly string[];
  readonly expanded: string;
  readonly conciseScript: string;
  readonly expandedScript: string;
  /** Titles of the stories the answer drew on, when it named any. */
  readonly story?: string;
}

export const emptyTalkAnswer: TalkAnswer = {
  kind: 'general',
  concise: '',
  more: '',
  summary: [],
  expanded: '',
  conciseScript: '',
  expandedScript: '',
};

type Section = 'concise' | 'more' | 'summary' | 'expanded' | 'conciseScript' | 'expandedScript';

const TARGETS: Readonly<Record<string, Section | 'kind' | 'story'>> = {
  CONCISE_SCRIPT: 'conciseScript',
  EXPANDED_SCRIPT: 'expandedScript',
  KIND: 'kind',
  STORY: 'story',
  CONCISE: 'concise',
  MORE: 'more',
  SUMMARY: 'summary',
  EXPANDED: 'expanded',
};
const LABELS = Object.keys(TARGETS);
const KINDS: ReadonlySet<string> = new Set(['behavioral', 'system_design', 'technical']);
const FENCE = '```';

function kindOf(value: string): TalkKind {
  const kind = value.toLowerCase().replace(/\s+/g, '_');
  return KINDS.has(kind) ? (kind as TalkKind) : 'general';
}

function storyOf(value: string): string | undefined {
  const story = value.replace(/^["'“”‘’\s]+|["'“”‘’\s]+$/g, '');
  return story === '' || story.toLowerCase() === 'none' ? undefined : story;
}

interface TalkState {
  section: Section;
  fenced: boolean;
  kind: TalkKind;
  story: string | undefined;
  readonly sections: Record<Section, string[]>;
}

/** Adds a line to the current section: `line` as written, `bare` trimmed and without bold marks. */
function addLine(state: TalkState, line: string, bare: string): void {
  const { section, sections } = state;
  if (section === 'summary') {
    const point = bare.replace(/^[-•*\s]+|[-•*\s]+$/g, '');
    if (point !== '') sections.summary.push(point);
  } else if (section === 'expanded') {
    // Code keeps its indentation; a fence opened on the label line still counts.
    if (bare.startsWith(FENCE)) state.fenced = !state.fenced;
    sections.expanded.push(state.fenced || bare.startsWith(FENCE) ? line : line.trim());
  } else {
    sections[section].push(bare);
  }
}

/** Acts on a label line; false for any other line. */
function readLabel(state: TalkState, bare: string): boolean {
  const found = findLabel(bare, LABELS);
  if (found === undefined) return false;
  const target = TARGETS[found.label];
  if (target === 'kind') state.kind = kindOf(found.value);
  else if (target === 'story') state.story = storyOf(found.value);
  else if (target !== undefined) {
    state.section = target;
    if (found.value !== '') addLine(state, found.value, found.value);
  }
  return true;
}

export function parseTalkAnswer(text: string): TalkAnswer {
  const lines = splitLines(text);
  const state: TalkState = {
    section: 'concise',
    fenced: false,
    kind: 'general',
    story: undefined,
    sections: { concise: [], more: [], summary: [], expanded: [], conciseScript: [], expandedScript: [] },
  };
  const { sections } = state;
  lines.forEach((line, index) => {
    const bare = line.replaceAll('**', '').trim();
    if (state.section === 'expanded' && (state.fenced || bare.startsWith(FENCE))) {
      // Inside a fence every line is code, labels included.
      if (bare.startsWith(FENCE)) state.fenced = !state.fenced;
      sections.expanded.push(line);
    } else if (index === lines.length - 1 && isPartialLabel(line, LABELS)) {
      // A label still arriving.
    } else if (!readLabel(state, bare)) {
      addLine(state, line, bare);
    }
  });

  const answer: TalkAnswer = {
    kind: state.kind,
    concise: joinParagraphs(sections.concise),
    more: joinParagraphs(sections.more),
    summary: sections.summary.map(plainMath),
    expanded: plainMath(sections.expanded.join('\n')).trim(),
    conciseScript: joinParagraphs(sections.conciseScript),
    expandedScript: joinParagraphs(sections.expandedScript),
  };
  return state.story === undefined ? answer : { ...answer, story: state.story };
}
