// Sentence splitting and word counting for recognised speech, in many scripts.

const SENTENCE_MARKS = new Set(['.', '?', '!', '。', '？', '！', '؟', '।']);

/** Thai and Lao, kana, CJK ideographs (with extension A) and compatibility ideographs. */
export function isCjkCodePoint(cp: number): boolean {
  return (
    (cp >= 0x0e00 && cp <= 0x0eff) ||
    (cp >= 0x3040 && cp <= 0x30ff) ||
    (cp >= 0x3400 && cp <= 0x4dbf) ||
    (cp >= 0x4e00 && cp <= 0x9fff) ||
    (cp >= 0xf900 && cp <= 0xfaff)
  );
}

function trimBlanks(text: string): string {
  return text.replace(/^[ \t]+|[ \t]+$/g, '');
}

/** Ends a sentence after every mark; abbreviations and decimal points split too. */
export function splitSentences(text: string): string[] {
  const sentences: string[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (SENTENCE_MARKS.has(text.charAt(i))) {
      const sentence = trimBlanks(text.slice(start, i + 1));
      if (sentence) sentences.push(sentence);
      start = i + 1;
    }
  }
  const tail = trimBlanks(text.slice(start));
  if (tail) sentences.push(tail);
  return sentences;
}

/**
 * Where the last `count` sentences begin: 0, or just after a sentence mark.
 * Read backwards, so only the tail of a long text is touched.
 */
function lastSentencesStart(text: string, count: number, found: string[]): number {
  let end = text.length;
  let start = end;
  let i = end - 1;
  while (found.length < count && end > 0) {
    // Marks are single UTF-16 units, so walking units backwards is safe. A mark
    // right at `end` belongs to the sentence it closes, not to the next one.
    while (i >= 0 && !(SENTENCE_MARKS.has(text.charAt(i)) && i + 1 < end)) i--;
    start = i + 1;
    const sentence = trimBlanks(text.slice(start, end));
    if (sentence) found.push(sentence);
    end = start;
    i = end - 1;
  }
  return start;
}

/**
 * The last `count` sentences of splitSentences, oldest first. A turn's final
 * text grows for as long as someone talks and the question test runs on every
 * final event, so only the tail is read.
 */
export function lastSentences(text: string, count: number): string[] {
  const found: string[] = [];
  lastSentencesStart(text, count, found);
  return found.reverse();
}

/**
 * The shortest suffix of the text, starting at a sentence boundary, that holds
 * its last `count` sentences. Text appended to the suffix ends in the same last
 * `count` sentences as text appended to the whole.
 */
export function sentenceTail(text: string, count: number): string {
  return text.slice(lastSentencesStart(text, count, []));
}

/** A token without CJK characters is one word; k CJK characters count as about k / 2 words. */
export function wordCount(text: string): number {
  let total = 0;
  for (const token of text.split(/\s+/)) {
    if (!token) continue;
    let cjk = 0;
    for (const ch of token) {
      if (isCjkCodePoint(ch.codePointAt(0) ?? 0)) cjk++;
    }
    total += cjk === 0 ? 1 : Math.max(1, Math.floor((cjk + 1) / 2));
  }
  return total;
}
