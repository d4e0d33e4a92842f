// The collector's text logic: a model reply read as pages of source code, pages stitched back into
// files with the lines never seen and the lines seen differently marked, and files as the copilot's
// repository context.
import type { ContextFile } from './copilotTypes';

/** One screen's reading: a file path, its first visible line number (or null) and its lines. */
export interface RepoPage {
  path: string;
  firstLine: number | null;
  lines: string[];
}

export interface MergedFile {
  path: string;
  /** The lines joined with line breaks, with marker lines for gaps and conflicts. */
  text: string;
  /** [first, last] line ranges never captured. */
  missing: [number, number][];
  /** Line numbers captured with different texts. */
  conflicts: number[];
  hasUnnumberedPages: boolean;
  lineCount: number;
}

export const readScreensPrompt =
  'Read each screenshot as a page of source code. Return only a JSON array of objects with path (visible file path or filename), firstLine (first visible line number, or null), and lines (array of visible code lines verbatim, including blanks). Omit screens without readable code. Do not guess obscured text.';
export const readScreensUser = 'Read the attached editor screens in order.';

const MAX_LINE = 1_000_000;
const MIN_OVERLAP = 2;

/** The pages of a reply; a reply without a readable JSON list fails. */
export function parseExtraction(text: string): RepoPage[] {
  const start = text.indexOf('[');
  const end = text.lastIndexOf(']');
  if (start < 0 || end < start) throw new Error('Invalid repository extraction');
  let value: unknown;
  try {
    value = JSON.parse(text.slice(start, end + 1));
  } catch {
    throw new Error('Invalid repository extraction');
  }
  if (!Array.isArray(value)) throw new Error('Invalid repository extraction');
  const pages: RepoPage[] = [];
  for (const entry of value as unknown[]) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const { path, lines, firstLine } = entry as Record<string, unknown>;
    if (typeof path !== 'string' || path.trim() === '') continue;
    if (!Array.isArray(lines) || lines.length === 0 || !lines.every((line) => typeof line === 'string')) continue;
    if (firstLine !== undefined && firstLine !== null && !Number.isInteger(firstLine)) continue;
    pages.push({ path, firstLine: (firstLine as number | null | undefined) ?? null, lines: lines as string[] });
  }
  return pages;
}

export function normalisePath(path: string): string {
  let out = path.trim().replaceAll('\\', '/');
  while (out.startsWith('./')) out = out.slice(2);
  return out;
}

/** The one longer path that ends with "/" and this one, else the path itself. */
export function fullerPath(path: string, paths: Iterable<string>): string {
  const longer = [...new Set(paths)].filter((other) => other !== path && other.endsWith(`/${path}`));
  return longer.length === 1 ? (longer[0] as string) : path;
}

// Lines of braces and punctuation alone match too easily to prove an overlap.
const meaningful = (line: string): boolean => /[^\s{}[\]();,]/.test(line);

function sameRun(a: readonly string[], aStart: number, b: readonly string[], bStart: number, k: number): boolean {
  for (let i = 0; i < k; i++) if (a[aStart + i] !== b[bStart + i]) return false;
  return true;
}

function containsRun(file: readonly string[], page: readonly string[]): boolean {
  for (let start = 0; start + page.length <= file.length; start++)
    if (sameRun(file, start, page, 0, page.length)) return true;
  return false;
}

/** The largest k ≥ 2 where a's last k lines equal b's first k and hold a meaningful line, else 0. */
function overlap(a: readonly string[], b: readonly string[]): number {
  for (let k = Math.min(a.length, b.length); k >= MIN_OVERLAP; k--) {
    if (sameRun(a, a.length - k, b, 0, k) && b.slice(0, k).some(meaningful)) return k;
  }
  return 0;
}

function mergeFile(path: string, pages: readonly RepoPage[]): MergedFile {
  const seen = new Map<number, string[]>();
  const unnumbered: string[][] = [];
  for (const page of pages) {
    const first = page.firstLine;
    if (first === null || first <= 0) {
      unnumbered.push(page.lines);
      continue;
    }
    if (first > MAX_LINE) continue;
    page.lines.forEach((line, i) => {
      const number = first + i;
      if (number > MAX_LINE) return;
      const texts = seen.get(number) ?? [];
      if (!texts.includes(line)) texts.push(line);
      seen.set(number, texts);
    });
  }

  let out: string[] = [];
  const missing: [number, number][] = [];
  const conflicts: number[] = [];
  let last = 0;
  for (const number of [...seen.keys()].sort((a, b) => a - b)) {
    if (number > last + 1) {
      missing.push([last + 1, number - 1]);
      out.push(`// … lines ${last + 1}–${number - 1} not captured …`);
    }
    const texts = seen.get(number) as string[];
    if (texts.length === 1) out.push(texts[0] as string);
    else {
      conflicts.push(number);
      out.push(`// … conflicting captures for line ${number} …`);
      for (const text of [...texts].sort()) out.push(`// variant: ${text}`);
    }
    last = number;
  }

  let added = 0;
  for (const lines of unnumbered) {
    if (lines.length >= MIN_OVERLAP && lines.some(meaningful) && containsRun(out, lines)) continue;
    const tail = overlap(out, lines);
    if (tail > 0) {
      out.push(...lines.slice(tail));
      added += lines.length - tail;
      continue;
    }
    const head = overlap(lines, out);
    if (head > 0) {
      out = [...lines.slice(0, lines.length - head), ...out];
      added += lines.length - head;
      continue;
    }
    out.push(...lines);
    added += lines.length;
  }

  return {
    path,
    text: out.join('\n'),
    missing,
    conflicts,
    hasUnnumberedPages: unnumbered.length > 0,
    lineCount: seen.size + added,
  };
}

/** Pages stitched into files, in the order of their paths. */
export function mergePages(pages: readonly RepoPage[]): { files: MergedFile[] } {
  const kept = pages
    .filter((page) => page.lines.length > 0)
    .map((page) => ({ ...page, path: normalisePath(page.path) }))
    .filter((page) => page.path !== '');
  const paths = kept.map((page) => page.path);
  const groups = new Map<string, RepoPage[]>();
  for (const page of kept) {
    const path = fullerPath(page.path, paths);
    groups.set(path, [...(groups.get(path) ?? []), page]);
  }
  const files = [...groups.keys()]
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((path) => mergeFile(path, groups.get(path) as RepoPage[]));
  return { files };
}

export const COMPLETENESS_NOTE = '// … completeness unknown: some pages had no line numbers …';

/** The approved files as the copilot's repository context. */
export function repoContextFiles(approved: { files: readonly MergedFile[] }): ContextFile[] {
  return approved.files.map((file) => ({
    path: file.path,
    text: file.hasUnnumberedPages ? `${file.text}\n${COMPLETENESS_NOTE}` : file.text,
  }));
}
