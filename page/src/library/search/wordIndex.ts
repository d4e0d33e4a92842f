// The words of many texts, each by number, and which texts hold each word: which texts contain a piece of
// a word is then found among the distinct words (tens of thousands) rather than in every text.
// A text is split at white space and lower-cased for the user's locale, so a piece of a word without
// white space is in a text exactly when it is in one of the text's words.

/** Whether a UTF-16 unit is white space as a regular expression's \s has it (the line breaks among it). */
function isWhiteSpace(unit: number): boolean {
  if (unit <= 32) return unit === 32 || (unit >= 9 && unit <= 13);
  if (unit < 160) return false;
  return (
    unit === 160 ||
    unit === 0x1680 ||
    (unit >= 0x2000 && unit <= 0x200a) ||
    unit === 0x2028 ||
    unit === 0x2029 ||
    unit === 0x202f ||
    unit === 0x205f ||
    unit === 0x3000 ||
    unit === 0xfeff
  );
}

/** The array, or a copy at least `size` long (doubling, so that growing one at a time stays cheap). */
export function grown(array: Int32Array<ArrayBuffer>, size: number): Int32Array<ArrayBuffer> {
  if (size <= array.length) return array;
  const next = new Int32Array(Math.max(size, array.length * 2, 4));
  next.set(array);
  return next;
}

/** Texts a block gathers the texts of each of its words for. */
const BLOCK_TEXTS = 4096;

/** The texts of a block that hold each word met by its end: those of word `w` are `texts[starts[w]]` to `texts[starts[w + 1]]`. */
interface Block {
  words: number;
  starts: Int32Array;
  texts: Int32Array;
}

/** Like `grown`, with the new places filled with `fill`. */
function grownFilled(array: Int32Array<ArrayBuffer>, size: number, fill: number): Int32Array<ArrayBuffer> {
  const next = grown(array, size);
  if (next !== array) next.fill(fill, array.length);
  return next;
}

export class WordIndex {
  /** How many texts were added; the next text's number. */
  texts = 0;
  private readonly words: string[] = [];
  private readonly idOfWord = new Map<string, number>();
  /**
   * Each word as written, to its lower-cased word's number: most words recur, and lower-casing is slow. Its
   * table is looked up by the written word's place in the text, so that a word met again makes no string.
   */
  private readonly written: string[] = [];
  private writtenWord = new Int32Array(0);
  private writtenHash = new Int32Array(0);
  /** Open addressing: each slot holds a written word's number plus one, or 0. */
  private slots = new Int32Array(1 << 12);
  /** How many texts hold each word, and the last text each was met in (a word met again there counts once). */
  private counts = new Int32Array(0);
  private lastText = new Int32Array(0);
  /**
   * The texts that hold each word, a block of texts at a time: a word's texts are gathered once its block
   * is full, all of the block's together. Adding a text only notes its words at the end of `recent`: growing
   * a list of texts for every word it holds, each in its own array, took most of the time of learning a
   * large library (a cache miss or two a word).
   */
  private readonly blocks: Block[] = [];
  /** The words of the texts since the last block, text after text, and where each of those texts ends. */
  private recent = new Int32Array(1024);
  private recentLength = 0;
  private recentEnds: Int32Array;
  private recentTexts = 0;

  /** `blockTexts`: how many texts make a block (tests make many blocks of a few texts). */
  constructor(private readonly blockTexts = BLOCK_TEXTS) {
    this.recentEnds = new Int32Array(blockTexts);
  }
  /** Every word, each between line breaks, and where each begins: searched in one go for a piece. */
  private all = '\n';
  private inAll = 0;
  private starts = new Int32Array(0);

  /** Adds a text made of these parts (each split at white space) as text number `texts`; its number. */
  add(parts: readonly (string | undefined)[]): number {
    const text = this.texts;
    this.texts += 1;
    for (const part of parts) {
      if (part === undefined) continue;
      for (let at = 0; at < part.length;) {
        if (isWhiteSpace(part.charCodeAt(at))) {
          at += 1;
          continue;
        }
        const start = at;
        let hash = 0x811c9dc5;
        for (; at < part.length; at += 1) {
          const unit = part.charCodeAt(at);
          if (isWhiteSpace(unit)) break;
          hash = Math.imul(hash ^ unit, 16_777_619);
        }
        const id = this.idOf(part, start, at, hash);
        if (this.lastText[id] === text) continue;
        this.lastText[id] = text;
        this.counts[id] = (this.counts[id] as number) + 1;
        if (this.recentLength === this.recent.length) this.recent = grown(this.recent, this.recentLength + 1);
        this.recent[this.recentLength++] = id;
      }
    }
    this.recentEnds[this.recentTexts++] = this.recentLength;
    if (this.recentTexts === this.blockTexts) this.makeBlock();
    return text;
  }

  /** Gathers the texts of each word of the recent texts into a block: a counting sort by word. */
  private makeBlock(): void {
    const words = this.words.length;
    const starts = new Int32Array(words + 1);
    for (let i = 0; i < this.recentLength; i += 1) {
      const after = (this.recent[i] as number) + 1;
      starts[after] = (starts[after] as number) + 1;
    }
    for (let id = 0; id < words; id += 1) starts[id + 1] = (starts[id + 1] as number) + (starts[id] as number);
    const next = starts.slice(0, words);
    const texts = new Int32Array(this.recentLength);
    const firstText = this.texts - this.recentTexts;
    for (let t = 0, i = 0; t < this.recentTexts; t += 1) {
      for (const end = this.recentEnds[t] as number; i < end; i += 1) {
        const id = this.recent[i] as number;
        const place = next[id] as number;
        texts[place] = firstText + t;
        next[id] = place + 1;
      }
    }
    this.blocks.push({ words, starts, texts });
    this.recentLength = 0;
    this.recentTexts = 0;
    if (this.recent.length > 1 << 16) this.recent = new Int32Array(1 << 16);
  }

  /** Calls `each` with every text that holds one of the words (a text once for each of them it holds). */
  private textsHolding(ids: readonly number[], each: (text: number) => void): void {
    for (const block of this.blocks) {
      for (const id of ids) {
        if (id >= block.words) continue;
        for (let i = block.starts[id] as number, end = block.starts[id + 1] as number; i < end; i += 1)
          each(block.texts[i] as number);
      }
    }
    if (this.recentTexts === 0) return;
    const wanted = new Uint8Array(this.words.length);
    for (const id of ids) wanted[id] = 1;
    const firstText = this.texts - this.recentTexts;
    for (let t = 0, i = 0; t < this.recentTexts; t += 1) {
      for (const end = this.recentEnds[t] as number; i < end; i += 1) {
        if (wanted[this.recent[i] as number] === 1) each(firstText + t);
      }
    }
  }

  /**
   * The words that contain the piece (lower-cased, without white space), or nothing once they list more
   * than `most` texts in all (a text counted once for each of its words): such a piece is in most texts.
   */
  containing(piece: string, most = Infinity): number[] | undefined {
    this.joinNewWords();
    const ids: number[] = [];
    let postings = 0;
    let word = 0;
    for (let at = this.all.indexOf(piece, 1); at >= 0;) {
      // The word the piece was found in: the last to begin at or before it.
      while (word + 1 < this.inAll && (this.starts[word + 1] as number) <= at) word += 1;
      ids.push(word);
      postings += this.counts[word] as number;
      if (postings > most) return undefined;
      if (word + 1 >= this.inAll) break;
      at = this.all.indexOf(piece, this.starts[word + 1] as number);
    }
    return ids;
  }

  /**
   * What the words of a query narrow the texts to. Words whose words list at most `most` texts in all are
   * looked up: `holding` lists the texts that hold every one of them, in no order (absent when none was looked
   * up). The others, `readFor`, are left to be looked for in each text that holds the rest. When every word is
   * that common, the longest (likely the rarest) is still looked up if it lists at most `rarestAtMost`, so
   * that common words found together in few texts do not make every text be read.
   */
  lookUp(
    words: readonly string[],
    most: number,
    rarestAtMost = most,
  ): { holding: number[] | undefined; readFor: string[] } {
    const found: number[][] = [];
    const readFor: string[] = [];
    for (const word of new Set(words)) {
      const ids = found.length < 255 ? this.containing(word, most) : undefined;
      if (ids?.length === 0) return { holding: [], readFor: [] };
      if (ids) found.push(ids);
      else readFor.push(word);
    }
    if (found.length === 0 && readFor.length > 1) {
      const longest = readFor.reduce((a, b) => (b.length > a.length ? b : a));
      const ids = this.containing(longest, rarestAtMost);
      if (ids) {
        found.push(ids);
        readFor.splice(readFor.indexOf(longest), 1);
      }
    }
    if (found.length === 0) return { holding: undefined, readFor };
    // hits[text] counts the words looked up so far that the text holds.
    const hits = new Uint8Array(this.texts);
    const holding: number[] = [];
    found.forEach((ids, k) => {
      const last = k + 1 === found.length;
      this.textsHolding(ids, (text) => {
        if (hits[text] !== k) return;
        hits[text] = k + 1;
        if (last) holding.push(text);
      });
    });
    return { holding, readFor };
  }

  /** The number of the lower-cased word of `part` from `start` to `end`, whose hash is given. */
  private idOf(part: string, start: number, end: number, hash: number): number {
    const mask = this.slots.length - 1;
    let slot = hash & mask;
    for (let held = this.slots[slot] as number; held !== 0; held = this.slots[slot] as number) {
      const known = held - 1;
      if (this.writtenHash[known] === hash && sameText(this.written[known] as string, part, start, end)) {
        return this.writtenWord[known] as number;
      }
      slot = (slot + 1) & mask;
    }
    const written = part.slice(start, end);
    const word = written.toLocaleLowerCase();
    let id = this.idOfWord.get(word);
    if (id === undefined) {
      id = this.words.length;
      this.words.push(word);
      this.idOfWord.set(word, id);
      this.counts = grown(this.counts, id + 1);
      if (id >= this.lastText.length) this.lastText = grownFilled(this.lastText, id + 1, -1);
    }
    const known = this.written.length;
    this.written.push(written);
    this.writtenWord = grown(this.writtenWord, known + 1);
    this.writtenHash = grown(this.writtenHash, known + 1);
    this.writtenWord[known] = id;
    this.writtenHash[known] = hash;
    this.slots[slot] = known + 1;
    // Kept at most half full, so that a look-up ends soon.
    if (2 * this.written.length > this.slots.length) this.rehash();
    return id;
  }

  private rehash(): void {
    const slots = new Int32Array(this.slots.length * 2);
    const mask = slots.length - 1;
    for (let known = 0; known < this.written.length; known += 1) {
      let slot = (this.writtenHash[known] as number) & mask;
      while (slots[slot] !== 0) slot = (slot + 1) & mask;
      slots[slot] = known + 1;
    }
    this.slots = slots;
  }

  /** Joins the words added since into the text a piece is searched in, ahead of the next search: whether any were. */
  joinNewWords(): boolean {
    if (this.inAll === this.words.length) return false;
    const added = this.words.slice(this.inAll);
    this.starts = grown(this.starts, this.words.length);
    let at = this.all.length;
    for (let id = this.inAll; id < this.words.length; id += 1) {
      this.starts[id] = at;
      at += (this.words[id] as string).length + 1;
    }
    this.all += `${added.join('\n')}\n`;
    this.inAll = this.words.length;
    return true;
  }
}

/** Whether `part` from `start` to `end` is the same text as `word`. */
function sameText(word: string, part: string, start: number, end: number): boolean {
  if (word.length !== end - start) return false;
  for (let i = 0; i < word.length; i += 1) if (word.charCodeAt(i) !== part.charCodeAt(start + i)) return false;
  return true;
}
