// Line helpers shared by the interview reply parsers. Replies are parsed again after every streamed
// chunk, so each helper is total and cheap on any text.

const LEADING_MARKS = /^[#\-•\s]+/u;

/**
 * The value of a label line ("MORE: text", "- more: text", "CONCISE SCRIPT: x" for CONCISE_SCRIPT),
 * empty for a line that is the bare label, undefined for any other line.
 */
export function labelValue(line: string, label: string): string | undefined {
  const rest = line.replace(LEADING_MARKS, '');
  if (rest === label) return '';
  const head = rest.slice(0, label.length + 1);
  if (head.toUpperCase().replace(/[ \t]/g, '_') !== `${label}:`) return undefined;
  return rest.slice(label.length + 1).trim();
}

/**
 * Whether the reply's last line is one of the labels still arriving ("EXPAN" of "EXPANDED:"), which
 * the parsers skip rather than show as text.
 */
export function isPartialLabel(line: string, labels: readonly string[]): boolean {
  const bare = line.replaceAll('**', '').replace(LEADING_MARKS, '').trim().toUpperCase().replace(/[ \t]/g, '_');
  if (bare === '') return false;
  return labels.some((label) => bare.length < label.length + 1 && `${label}:`.startsWith(bare));
}

/** Consecutive non-empty lines become one paragraph; blank lines end paragraphs. */
export function joinParagraphs(lines: readonly string[]): string {
  const paragraphs: string[] = [];
  let current: string[] = [];
  for (const line of lines) {
    const text = line.replaceAll('**', '').trim();
    if (text !== '') {
      current.push(text);
    } else if (current.length > 0) {
      paragraphs.push(current.join(' '));
      current = [];
    }
  }
  if (current.length > 0) paragraphs.push(current.join(' '));
  return plainMath(paragraphs.join('\n\n'));
}

// LaTeX the model writes despite being asked not to, turned into plain characters. Longer names
// go first so that "\leq" is not read as "\le" followed by "q".
const MATH_REPLACEMENTS: readonly (readonly [string, string])[] = (
  [
    ['\\log', 'log'],
    ['\\leq', '≤'],
    ['\\geq', '≥'],
    ['\\le', '≤'],
    ['\\ge', '≥'],
    ['\\neq', '≠'],
    ['\\cdot', '·'],
    ['\\times', '×'],
    ['\\to', '→'],
    ['\\rightarrow', '→'],
    ['\\ldots', '…'],
    ['\\dots', '…'],
    ['\\infty', '∞'],
    ['\\sum', 'Σ'],
    ['\\approx', '≈'],
    ['\\lfloor', '⌊'],
    ['\\rfloor', '⌋'],
    ['\\{', '{'],
    ['\\}', '}'],
    ['\\text', ''],
    ['\\mathrm', ''],
    ['\\left', ''],
    ['\\right', ''],
    ['\\,', ' '],
    ['\\ ', ' '],
  ] as const
).toSorted((a, b) => b[0].length - a[0].length);

// A math span between dollar signs, at most 80 characters on one line. Money is left alone: a "$"
// opens only before a non-blank, and closes only after a non-blank and before anything but a
// digit, so "$40k and cut $12k" keeps both of its signs.
const DOLLAR_SPAN = /\$(?=\S)([^$\r\n]{1,80})(?<=\S)\$(?!\p{Nd})/gu;

/** Plain characters for the model's LaTeX: "$O(n \log n)$" reads "O(n log n)". */
export function plainMath(text: string): string {
  let out = text;
  if (out.includes('\\')) {
    for (const [from, to] of MATH_REPLACEMENTS) out = out.replaceAll(from, to);
  }
  return out.includes('$') ? out.replace(DOLLAR_SPAN, '$1') : out;
}
