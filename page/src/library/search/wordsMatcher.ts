// Whether texts hold every word of a query, as `text.toLocaleLowerCase().includes(word)` of the texts joined
// by line breaks says. A word has no white space, so it lies within one of the texts: each is lower-cased
// alone (lower-casing a text alone gives the same letters as within the joined text: the only rules that look
// at a letter's neighbours, a final sigma and the dots of an i, see a line break as they see a text's end),
// and only until every word is found.

/** A query's words, and whether texts hold them all. */
export interface WordsMatcher {
  readonly words: readonly string[];
  /** Whether the texts, taken together as lines of one text, hold every word. */
  holdAll(texts: readonly (string | undefined)[]): boolean;
}

export function wordsMatcher(words: readonly string[]): WordsMatcher {
  // Each text lower-cased once at most, kept for the other words while the same texts are read.
  const lowered: (string | undefined)[] = [];
  return {
    words,
    holdAll(texts) {
      lowered.length = 0;
      for (const word of words) {
        let held = false;
        for (let at = 0; at < texts.length && !held; at += 1) {
          const text = texts[at];
          if (text === undefined) continue;
          const lower = (lowered[at] ??= text.toLocaleLowerCase());
          held = lower.includes(word);
        }
        if (!held) return false;
      }
      return true;
    },
  };
}
