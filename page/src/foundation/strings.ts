// Text limits of the page count code points, so a surrogate pair is one character.

export function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

export function cutChars(text: string, n: number): string {
  if (n <= 0) return '';
  let out = '';
  let count = 0;
  for (const ch of text) {
    if (count === n) return out;
    out += ch;
    count += 1;
  }
  return out;
}

export function lastChars(text: string, n: number): string {
  if (n <= 0) return '';
  const points = Array.from(text);
  return points.length <= n ? text : points.slice(points.length - n).join('');
}

export function words(text: string): string[] {
  return text.split(/\s+/).filter((piece) => piece !== '');
}

/** The maximal runs of consecutive code points that pass the test, in order. */
export function runsOf(text: string, test: (ch: string) => boolean): string[] {
  const runs: string[] = [];
  let current = '';
  for (const ch of text) {
    if (test(ch)) {
      current += ch;
    } else if (current !== '') {
      runs.push(current);
      current = '';
    }
  }
  if (current !== '') runs.push(current);
  return runs;
}

export function hasLetter(text: string): boolean {
  return /\p{L}/u.test(text);
}

export function hasDigit(text: string): boolean {
  return /\p{N}/u.test(text);
}

/** Printable ASCII and common white space: nothing in it decomposes, carries a mark or is a letter outside a-z. */
const PLAIN_ASCII = /^[\t\n\r -~]*$/;

/** Whether the text is printable ASCII (with tabs and line breaks), for the fast paths of the word functions. */
export function isPlainAscii(text: string): boolean {
  return PLAIN_ASCII.test(text);
}

/** Lower case without accents, for comparing words loosely. */
export function foldText(text: string): string {
  // Most text is plain ASCII, which normalizing leaves as it is (and which is slow on long text).
  if (isPlainAscii(text)) return text.toLowerCase();
  return text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
}

export function speakerLabel(speaker: string): string {
  return speaker === 'you' ? 'You' : 'Them';
}

export function attendeeName(attendee: { name?: string | null; email?: string | null }): string {
  return attendee.name || attendee.email || 'Unknown';
}

export function coachingEmpty(coaching: {
  wentWell: readonly unknown[];
  improve: readonly unknown[];
  missedQuestions: readonly unknown[];
  nextTime: readonly unknown[];
}): boolean {
  return (
    coaching.wentWell.length === 0 &&
    coaching.improve.length === 0 &&
    coaching.missedQuestions.length === 0 &&
    coaching.nextTime.length === 0
  );
}

/**
 * Fills {{name}} placeholders (ASCII letters only) in one pass. A name without
 * a value stays as written, so a missing value is visible rather than silently empty.
 */
export function fillTemplate(template: string, values: Record<string, string | null | undefined>): string {
  return template.replace(/\{\{([A-Za-z]+)\}\}/g, (whole, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? whole : value;
  });
}
