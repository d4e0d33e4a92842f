// Line helpers shared by the interview reply parsers. Replies are parsed again after every streamed
// chunk, so each helper is total and cheap on any text.

const LEADING_MARKS = /^[#\-•\s]+/u;

/**
 * Which of the labels a line carries, with its value: "MORE: text", "- more: text", "CONCISE SCRIPT: x"
 * for CONCISE_SCRIPT, or the bare label (value empty). Undefined for any other line.
 */
export function findLabel(line: string, labels: readonly string[]): { label: string; value: string } | undefined {
  const rest = line.replace(LEADING_MARKS, '');
  if (labels.includes(rest)) return { label: rest, value: '' };
  const colon = rest.indexOf(':');
  // Upper-casing never shortens text, so a head longer than every label is none of them.
  if (colon < 1 || labels.every((label) => colon > label.length)) return undefined;
  const head = rest.slice(0, colon).toUpperCase().replace(/[ \t]/g, '_');
  return labels.includes(head) ? { label: head, value: rest.slice(colon + 1).trim() } : undefined;
}

/** The value of a label line of that label (empty for the bare label), or undefined for another line. */
export function labelValue(line: string, label: string): string | undefined {
  return findLabel(line, [label])?.value;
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

// LaTeX the model writes despite being asked not to, turned into plain characters.
const MATH_REPLACEMENTS: Readonly<Record<string, string>> = {
  '\\log': 'log',
  '\\leq': '≤',
  '\\geq': '≥',
  '\\le': '≤',
  '\\ge': '≥',
  '\\neq': '≠',
  '\\cdot': '·',
  '\\times': '×',
  '\\to': '→',
  '\\rightarrow': '→',
  '\\ldots': '…',
  '\\dots': '…',
  '\\infty': '∞',
  '\\sum': 'Σ',
  '\\approx': '≈',
  '\\lfloor': '⌊',
  '\\rfloor': '⌋',
  '\\{': '{',
  '\\}': '}',
  '\\text': '',
  '\\mathrm': '',
  '\\left': '',
  '\\right': '',
  '\\,': ' ',
  '\\ ': ' ',
};

// One pass over the text; at each backslash the longest name wins, so "\leq" is not read as "\le"
// followed by "q", nor "\rightarrow" as "\right".
const MATH_NAMES = new RegExp(
  Object.keys(MATH_REPLACEMENTS)
    .toSorted((a, b) => b.length - a.length)
    .map((name) => name.replace(/[\\{}]/g, '\\$&'))
    .join('|'),
  'g',
);

// A math span between dollar signs, at most 80 characters on one line. Money is left alone: a "$"
// opens only before a non-blank, and closes only after a non-blank and before anything but a
// digit, so "$40k and cut $12k" keeps both of its signs.
const DOLLAR_SPAN = /\$(?=\S)([^$\r\n]{1,80})(?<=\S)\$(?!\p{Nd})/gu;

/** Plain characters for the model's LaTeX: "$O(n \log n)$" reads "O(n log n)". */
export function plainMath(text: string): string {
  let out = text;
  if (out.includes('\\')) {
    out = out.replace(MATH_NAMES, (name) => MATH_REPLACEMENTS[name] ?? name);
  }
  return out.includes('$') ? out.replace(DOLLAR_SPAN, '$1') : out;
}
