// Reads a solution guide written with marker lines (@@LANGUAGE, @@SAYFIRST, @@FILE, @@END,
// @@WALKTHROUGH, @@CHANGES, @@CLARIFY, @@SCRIPT), and judges whether it is whole. It runs again on
// the whole text after every streamed chunk, so the view follows the solution as it is written.

import { splitLines } from '../text/lines';
import { joinParagraphs, plainMath } from './replyLines';

export interface CodeGuide {
  /** Lower case, as the model named it. */
  readonly language: string;
  readonly sayFirst: string;
  readonly walkthrough: string;
  /** What a redo changed, as bullet lines. */
  readonly changes: string;
  readonly fileName: string;
  readonly file: string;
  /** A word-for-word script, only when the user's speaking style asks for one. */
  readonly script: string;
  /** The end marker was read: the file arrived whole. */
  readonly complete: boolean;
  /** The model asked a question instead of solving. */
  readonly clarification: boolean;
}

export const emptyCodeGuide: CodeGuide = {
  language: '',
  sayFirst: '',
  walkthrough: '',
  changes: '',
  fileName: '',
  file: '',
  script: '',
  complete: false,
  clarification: false,
};

/** File extensions by solution language, for a guide that names no file. */
export const LANGUAGE_EXTENSIONS: Readonly<Record<string, string>> = {
  python: 'py',
  python3: 'py',
  py: 'py',
  java: 'java',
  javascript: 'js',
  js: 'js',
  node: 'js',
  typescript: 'ts',
  ts: 'ts',
  'c++': 'cpp',
  cpp: 'cpp',
  c: 'c',
  'c#': 'cs',
  csharp: 'cs',
  go: 'go',
  golang: 'go',
  rust: 'rs',
  kotlin: 'kt',
  swift: 'swift',
  ruby: 'rb',
  scala: 'scala',
};

/** The extension of a language's source files; "txt" for any other language, or none. */
export function fileExtension(language: string): string {
  return Object.hasOwn(LANGUAGE_EXTENSIONS, language) ? (LANGUAGE_EXTENSIONS[language] ?? 'txt') : 'txt';
}

type Section = 'sayFirst' | 'walkthrough' | 'changes' | 'file' | 'script';

const SECTION_MARKERS: Readonly<Record<string, Section>> = {
  SAYFIRST: 'sayFirst',
  WALKTHROUGH: 'walkthrough',
  CHANGES: 'changes',
  FILE: 'file',
  SCRIPT: 'script',
};
const MARKER_NAMES = ['LANGUAGE', 'CLARIFY', 'END', ...Object.keys(SECTION_MARKERS)];
const MARKER = /^@@(\S+)(?:\s+([\s\S]*))?$/u;

/** The marker of a line ("@@FILE main.py"), or undefined for a line of text. */
function markerOf(line: string): { name: string; argument: string } | undefined {
  const trimmed = line.trim();
  if (!trimmed.startsWith('@@')) return undefined;
  const match = MARKER.exec(trimmed);
  const name = match?.[1]?.toUpperCase();
  if (name === undefined || !MARKER_NAMES.includes(name)) return undefined;
  return { name, argument: (match?.[2] ?? '').trim() };
}

/**
 * A last line that is a marker still arriving ("@@WALK"), or in the file a fence still arriving,
 * which is skipped rather than shown.
 */
function isArriving(line: string, section: Section): boolean {
  const trimmed = line.trim().toUpperCase();
  if (section === 'file' && (trimmed === '`' || trimmed === '``')) return true;
  if (!trimmed.startsWith('@') || /\s/u.test(trimmed)) return false;
  return MARKER_NAMES.some((name) => `@@${name}`.startsWith(trimmed) && trimmed.length < name.length + 2);
}

/** The file without a wrapping Markdown fence and without blank lines around it. */
function fileText(lines: readonly string[]): string {
  let start = 0;
  let end = lines.length;
  while (start < end && (lines[start] ?? '').trim() === '') start++;
  if (start < end && (lines[start] ?? '').trimStart().startsWith('```')) start++;
  while (end > start && ['', '```'].includes((lines[end - 1] ?? '').trim())) end--;
  return lines.slice(start, end).join('\n');
}

export function parseCodeGuide(text: string): CodeGuide {
  const lines = splitLines(text);
  const sections: Record<Section, string[]> = { sayFirst: [], walkthrough: [], changes: [], file: [], script: [] };
  let section: Section = 'walkthrough';
  let language = '';
  let fileName = '';
  let complete = false;
  let clarification = false;

  for (let index = 0; index < lines.length; index++) {
    const line = lines[index] ?? '';
    const marker = markerOf(line);
    if (marker === undefined) {
      if (index < lines.length - 1 || !isArriving(line, section)) sections[section].push(line);
      continue;
    }
    const { name, argument } = marker;
    if (name === 'LANGUAGE') {
      language = argument.toLowerCase();
      section = 'walkthrough';
    } else if (name === 'CLARIFY') {
      clarification = true;
      section = 'sayFirst';
    } else if (name === 'END') {
      complete = true;
      section = 'walkthrough';
    } else {
      section = SECTION_MARKERS[name] ?? section;
      if (name === 'FILE') fileName = argument;
    }
  }

  const file = fileText(sections.file);
  return {
    language,
    sayFirst: plainMath(sections.sayFirst.join(' ')).trim(),
    walkthrough: plainMath(sections.walkthrough.join('\n')).trim(),
    changes: plainMath(sections.changes.join('\n')).trim(),
    fileName: fileName === '' && file !== '' ? `solution.${fileExtension(language)}` : fileName,
    file,
    script: joinParagraphs(sections.script),
    complete,
    clarification,
  };
}

/** A question back instead of a solution. */
export function isClarification(guide: CodeGuide): boolean {
  return (
    guide.clarification &&
    guide.sayFirst.trim() !== '' &&
    guide.file.trim() === '' &&
    guide.walkthrough.trim() === '' &&
    !guide.complete
  );
}

export function isEmptyGuide(guide: CodeGuide): boolean {
  return guide.sayFirst.trim() === '' && guide.walkthrough.trim() === '' && guide.file.trim() === '';
}

/** The names of the parts a finished guide lacks, as the error note says them. */
export function missingGuideParts(guide: CodeGuide): string[] {
  if (isClarification(guide)) return [];
  const missing: string[] = [];
  if (guide.file.trim() === '') missing.push('the code');
  if (guide.walkthrough.trim() === '') missing.push('the walkthrough');
  return missing;
}
