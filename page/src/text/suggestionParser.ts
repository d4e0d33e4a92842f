// Reads the model's live suggestion reply (SAY / MORE / NOTE / CODE / SOURCES
// lines). Runs on every streamed piece, so it is total: any text, including a
// reply cut off mid-label, gives a record.

export interface Suggestion {
  /** The user's next words. */
  readonly say: string;
  readonly more: string;
  readonly notes: readonly string[];
  /** Pack file names the answer used. */
  readonly sources: readonly string[];
  /** Code lines kept as written. */
  readonly code: string;
}

type Section = 'SAY' | 'MORE' | 'NOTE' | 'CODE' | 'SOURCES';
const LABELS: readonly Section[] = ['SAY', 'MORE', 'NOTE', 'CODE', 'SOURCES'];
const FENCE = '```';

export function isEmptySuggestion(suggestion: Suggestion): boolean {
  return suggestion.say === '' && suggestion.notes.length === 0;
}

/** Trims blanks, tabs and no-break spaces only. */
function trimLine(text: string): string {
  return text.replace(/^[ \t\u00a0]+|[ \t\u00a0]+$/g, '');
}

function labelOf(line: string): { label: Section; value: string } | null {
  const upper = line.toUpperCase();
  for (const label of LABELS) {
    if (upper.startsWith(`${label}:`)) return { label, value: trimLine(line.slice(label.length + 1)) };
  }
  return null;
}

function append(text: string, more: string): string {
  if (!text) return more;
  if (!more) return text;
  return `${text} ${more}`;
}

function sourceList(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.replace(/^[\s`"'.]+|[\s`"'.]+$/g, ''))
    .filter((piece) => piece !== '' && piece.toLowerCase() !== 'none');
}

function unquote(text: string): string {
  if ([...text].length < 2) return text;
  if (text.startsWith('"') && text.endsWith('"')) return text.slice(1, -1);
  if (text.startsWith('“') && text.endsWith('”')) return text.slice(1, -1);
  return text;
}

export function parseSuggestion(text: string): Suggestion {
  let say = '';
  let more = '';
  const notes: string[] = [];
  let sources: string[] = [];
  const codeLines: string[] = [];
  let section: Section | null = null;
  let pendingNote: string | null = null;

  const closeNote = (): void => {
    if (pendingNote !== null && trimLine(pendingNote) !== '') notes.push(trimLine(pendingNote));
    pendingNote = null;
  };

  for (const rawLine of text.split('\n')) {
    if (section === 'CODE') {
      const trimmed = trimLine(rawLine);
      const label = labelOf(trimmed)?.label;
      if (label !== 'SOURCES' && label !== 'NOTE') {
        if (!trimmed.startsWith(FENCE)) codeLines.push(rawLine);
        continue;
      }
    }
    let line = trimLine(rawLine).replaceAll('**', '');
    if (line.startsWith('- ') || line.startsWith('* ')) line = line.slice(2);
    if (line === '') continue;

    const labelled = labelOf(line);
    if (labelled) {
      closeNote();
      section = labelled.label;
      const { value } = labelled;
      if (section === 'SAY') say = append(say, value);
      else if (section === 'MORE') more = append(more, value);
      else if (section === 'NOTE') pendingNote = value;
      else if (section === 'CODE') {
        if (value !== '' && !value.startsWith(FENCE)) codeLines.push(value);
      } else sources = sourceList(value);
      continue;
    }

    if (section === null || section === 'SAY') {
      section = 'SAY';
      say = append(say, line);
    } else if (section === 'MORE') more = append(more, line);
    else if (section === 'NOTE') pendingNote = append(pendingNote ?? '', line);
    else if (section === 'SOURCES') sources = [...sources, ...sourceList(line)];
  }
  closeNote();

  return {
    say: unquote(say),
    more: unquote(more),
    notes,
    sources,
    code: codeLines.join('\n').replace(/^\n+|\n+$/g, ''),
  };
}
