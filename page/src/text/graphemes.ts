// Counting in grapheme clusters (what a reader sees as one character: an emoji with its modifiers, a
// letter with its combining marks, a flag), as the English segmenter splits them.
//
// The segmenter is fed piece by piece: some engines (Node's among them) copy the whole input for every
// segment they hand out, which makes one long text quadratic. A piece always starts on a known cluster
// boundary, and its last segment is never trusted (the piece may end inside a cluster), so the result is
// the same as segmenting the whole text at once.

// Made on first use: setting the engine's segmenter up is a few milliseconds of every page's start.
let segmenter: Intl.Segmenter | undefined;

const PIECE = 256;
const CR = 13;
const LF = 10;

/**
 * Code units that are whole characters of the plainest cluster class: never extended, joined or
 * prepended (Latin below U+0300, kana without the combining sound marks, CJK ideographs, Hangul
 * syllables). Two of them in a row always have a cluster boundary between them, except CR LF.
 */
function isSimple(unit: number): boolean {
  return (
    unit < 0x300 ||
    (unit >= 0x3040 && unit <= 0x30ff && unit !== 0x3099 && unit !== 0x309a) ||
    (unit >= 0x3400 && unit <= 0x4dbf) ||
    (unit >= 0x4e00 && unit <= 0x9fff) ||
    (unit >= 0xac00 && unit <= 0xd7a3)
  );
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

/**
 * Walks the clusters of text, calling visit with the code-unit offset where each ends and how many
 * clusters have ended so far; stops early when visit answers false.
 */
function walkClusters(text: string, visit: (end: number, count: number) => boolean): void {
  let at = 0;
  let count = 0;
  const length = text.length;
  while (at < length) {
    const unit = text.charCodeAt(at);
    const next = at + 1 < length ? text.charCodeAt(at + 1) : 0;
    if (isSimple(unit) && isSimple(next)) {
      at += unit === CR && next === LF ? 2 : 1;
      count += 1;
      if (!visit(at, count)) return;
      continue;
    }
    const reached = segmentPiece(text, at, count, visit);
    if (reached === undefined) return;
    [at, count] = reached;
  }
}

/**
 * Segments one piece from a boundary; answers where the next piece starts with the count so far, or
 * nothing when visit stopped.
 */
function segmentPiece(
  text: string,
  start: number,
  count: number,
  visit: (end: number, count: number) => boolean,
): [number, number] | undefined {
  for (let size = PIECE; ; size *= 2) {
    let end = Math.min(text.length, start + size);
    // The break before a code point depends on that code point, so a piece never ends inside one.
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end += 1;
    const whole = end === text.length;
    const piece = text.slice(start, end);
    let previous = -1;
    let trusted = count;
    let resume = start;
    for (const { index } of (segmenter ??= new Intl.Segmenter('en', { granularity: 'grapheme' })).segment(piece)) {
      if (previous >= 0) {
        // The segment that began at previous ends here, and a later segment follows it: trust it.
        trusted += 1;
        resume = start + index;
        if (!visit(resume, trusted)) return undefined;
      }
      previous = index;
    }
    if (whole) {
      trusted += 1;
      if (!visit(text.length, trusted)) return undefined;
      return [text.length, trusted];
    }
    if (resume > start) return [resume, trusted];
    // One cluster fills the whole piece (a long run of combining marks): take a bigger piece.
  }
}

/** The number of grapheme clusters in text. */
export function graphemeCount(text: string): number {
  let total = 0;
  walkClusters(text, (_end, count) => {
    total = count;
    return true;
  });
  return total;
}

/** Whether text has at most limit clusters (stops reading once it knows). */
export function fitsGraphemes(text: string, limit: number): boolean {
  if (text.length <= limit) return true;
  let fits = true;
  walkClusters(text, (_end, count) => {
    if (count > limit) fits = false;
    return fits;
  });
  return fits;
}

/** The code-unit offset after the first n clusters (the whole length when text is shorter). */
export function graphemeOffset(text: string, n: number): number {
  if (n <= 0) return 0;
  let offset = text.length;
  walkClusters(text, (end, count) => {
    if (count < n) return true;
    offset = end;
    return false;
  });
  return offset;
}

/** The first n clusters of text. */
export function cutGraphemes(text: string, n: number): string {
  if (text.length <= n) return text;
  return text.slice(0, graphemeOffset(text, n));
}

/** The last n clusters of text. */
export function lastGraphemes(text: string, n: number): string {
  if (n <= 0) return '';
  if (text.length <= n) return text;
  const total = graphemeCount(text);
  return total <= n ? text : text.slice(graphemeOffset(text, total - n));
}

/** The clusters of text, in order. */
export function graphemeClusters(text: string): string[] {
  const clusters: string[] = [];
  let start = 0;
  walkClusters(text, (end) => {
    clusters.push(text.slice(start, end));
    start = end;
    return true;
  });
  return clusters;
}
