// What the Copy button takes from a solution file: the code without its notes and tests. The
// coding prompt asks for comment sections framed by lines of equals signs; Copy keeps what comes
// before the first section (imports) and the Coding section, and the whole file when there is none.

import { splitLines } from '../text/lines';

/** The text of a comment line, or undefined for a line of code. */
function commentText(line: string): string | undefined {
  const text = line.trim();
  if (/^#(?:include|define|pragma)/u.test(text)) return undefined;
  for (const start of ['#', '//', '--', ';']) {
    if (text.startsWith(start)) return text.slice(start.length).trim();
  }
  if (text.startsWith('/*') || text.startsWith('*')) return text.replace(/^[/*\s]+|[/*\s]+$/gu, '');
  return undefined;
}

function isBorder(line: string): boolean {
  return /^={6,}$/u.test(commentText(line) ?? '');
}

interface Header {
  /** Index of the header's first line. */
  readonly at: number;
  readonly title: string;
}

/** Section headers from the top: a border, a comment line, a border. */
function headers(lines: readonly string[]): Header[] {
  const found: Header[] = [];
  for (let at = 0; at + 2 < lines.length; at++) {
    const title = commentText(lines[at + 1] ?? '');
    if (!isBorder(lines[at] ?? '') || !title || !isBorder(lines[at + 2] ?? '')) continue;
    // A numbered title ("3. Coding") is found by its words.
    found.push({ at, title: title.replace(/^\P{L}+/u, '') });
    at += 2;
  }
  return found;
}

/** The lines without blank lines around them; the first line keeps its indentation. */
function block(lines: readonly string[]): string {
  return lines
    .join('\n')
    .replace(/^(?:[ \t]*\n)+/u, '')
    .trimEnd();
}

export function codeForCopy(file: string): string {
  const lines = splitLines(file);
  const found = headers(lines);
  const coding = found.findIndex((header) => header.title.toLowerCase().startsWith('coding'));
  const codingHeader = found[coding];
  if (codingHeader === undefined) return file;
  const before = block(lines.slice(0, found[0]?.at ?? 0));
  const body = block(lines.slice(codingHeader.at + 3, found[coding + 1]?.at ?? lines.length));
  return [before, body].filter((part) => part.trim() !== '').join('\n\n');
}
