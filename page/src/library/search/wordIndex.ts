// The words of many texts, each by number, and which texts hold each word: which texts contain a piece of
// a word is then found among the distinct words (tens of thousands) rather than in every text.
// A text is split at white space and lower-cased for the user's locale, so a piece of a word without
// white space is in a text exactly when it is in one of the text's words. A text may be handed over in
// pieces, as they would be joined (a word may run on from one piece into the next), so that a text made of
// many strings need not be made into one.
import { lowerCased } from './wordFinder';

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

/** Takes the next piece of the text being added. */
export type PieceWriter = (piece: string) => void;

const HASH_START = 0x811c9dc5;
const hashed = (hash: number, unit: number): number => Math.imul(hash ^ unit, 16_777_619);

/** The text of these UTF-16 units, a string of its own (made a stretch at a time, as arguments are bounded). */
function unitsText(units: Uint16Array, from: number, to: number): string {
  let text = '';
  for (let at = from; at < to; at += 8192) {
    text += String.fromCharCode.apply(null, units.subarray(at, Math.min(to, at + 8192)) as unknown as number[]);
  }
  return text;
}

/** Texts a block gathers the texts of each of its words for. */
const BLOCK_TEXTS = 4096;
/**
 * About how long each piece of the words' search text is. Words learnt since the last search join its last
 * piece only: as one text of every word (a megabyte at 100,000 short calls), it was made whole again by the
 * first search after any word was added, 3 to 10 ms of a keystroke while the calls were being learnt.
 */
const SEARCHED_PIECE_UNITS = 1 << 16;

/** Searches kept for the pieces typed next, which often contain them. */
const SEARCHES_KEPT = 16;

/**
 * A search for a piece among the words: the words found to contain it, in order, and the word it goes on
 * from (every word, once it is done).
 */
interface Search {
  ids: number[];
  next: number;
}

/**
 * The texts of a block that hold each word met by its end, counted from its first text (`first`): word `w`'s
 * are kept from `texts[starts[w]]` to `texts[starts[w + 1]]`, as a list of the texts, or, when the word is in
 * so many of them that a bit for every text of the block takes no more room (the index's `bitmapUnits` units), as
 * those bits (text `t`'s is bit `t % 16` of unit `t >> 4`). Most of a large library's pairs of word and text
 * are of its common words: kept as one 32-bit number each they were most of what quick find held.
 */
interface Block {
  words: number;
  first: number;
  starts: Int32Array;
  texts: Uint16Array;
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
   * table is looked up by the written word's units in the text, so that a word met again makes no string;
   * the written words' units are kept one after another in `units` (each from `writtenStarts[k]` to
   * `writtenStarts[k + 1]`), and no string cut from a text is kept, which would keep the whole text.
   */
  private writtenCount = 0;
  private writtenWord = new Int32Array(0);
  private writtenStarts = new Int32Array(1);
  private units = new Uint16Array(1 << 14);
  /** Open addressing, a pair of places a slot: the written word's hash, and its number plus one (0: empty). */
  private slots = new Int32Array(2 << 12);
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

  /**
   * `blockTexts`: how many texts make a block; `searchedPieceUnits`: about how long a piece of the words'
   * search text is (tests make many blocks of a few texts, and many short pieces).
   */
  constructor(
    private readonly blockTexts = BLOCK_TEXTS,
    private readonly searchedPieceUnits = SEARCHED_PIECE_UNITS,
  ) {
    if (blockTexts < 1 || blockTexts > 1 << 16) throw new Error('a block holds 1 to 65,536 texts');
    this.recentEnds = new Int32Array(blockTexts);
    this.bitmapUnits = Math.ceil(blockTexts / 16);
  }
  /** The units of a word's bits in a block: a word in at least as many of its texts is kept as bits. */
  private readonly bitmapUnits: number;
  /**
   * Every word, each between line breaks, in pieces (a word in one piece only, each piece beginning with a
   * line break): searched a piece at a time for a piece of a word. `starts` holds where each word begins and
   * `searchedAt` where each piece does, counted along all of them.
   */
  private searched: string[] = [];
  private searchedAt: number[] = [];
  private searchedUnits = 0;
  private inAll = 0;
  private starts = new Int32Array(0);
  /**
   * The latest searches, by piece: a word added since is after where each stopped (words are only added
   * at the end), so a search goes on to it as to any other.
   */
  private readonly searches = new Map<string, Search>();
  /** The texts that held every word of the last look-up's lists, while no text has been added since. */
  private gathered: { lists: number[][]; texts: number; holding: number[] } | undefined;

  /** The text being added, and the word the last piece ended in, which may run on into the next piece. */
  private adding = -1;
  private open = false;
  private openPiece = '';
  private openStart = 0;
  private openHash = 0;
  /** The open word so far, once it has run over from one piece into another. */
  private openJoined: string | undefined;
  private readonly writer: PieceWriter = (piece) => this.write(piece);

  /** Adds a text made of these parts (each split at white space) as text number `texts`; its number. */
  add(parts: readonly (string | undefined)[]): number {
    return this.addPieces((write) => {
      for (const part of parts) {
        if (part === undefined) continue;
        write(part);
        write('\n');
      }
    });
  }

  /** Adds the text that `writeText` hands over a piece at a time as text number `texts`; its number. */
  addPieces(writeText: (write: PieceWriter) => void): number {
    const text = this.texts;
    this.texts += 1;
    this.adding = text;
    writeText(this.writer);
    this.closeWord();
    this.adding = -1;
    this.recentEnds[this.recentTexts++] = this.recentLength;
    if (this.recentTexts === this.blockTexts) this.makeBlock();
    return text;
  }

  private write(piece: string): void {
    if (this.adding < 0) throw new Error('a piece written outside a text');
    let at = 0;
    if (this.open && piece.length > 0) {
      let hash = this.openHash;
      for (; at < piece.length; at += 1) {
        const unit = piece.charCodeAt(at);
        if (isWhiteSpace(unit)) break;
        hash = hashed(hash, unit);
      }
      if (at > 0) {
        this.openJoined = (this.openJoined ?? this.openPiece.slice(this.openStart)) + piece.slice(0, at);
        this.openHash = hash;
        if (at === piece.length) return;
      }
      this.closeWord();
    }
    while (at < piece.length) {
      if (isWhiteSpace(piece.charCodeAt(at))) {
        at += 1;
        continue;
      }
      const start = at;
      let hash = HASH_START;
      for (; at < piece.length; at += 1) {
        const unit = piece.charCodeAt(at);
        if (isWhiteSpace(unit)) break;
        hash = hashed(hash, unit);
      }
      if (at === piece.length) {
        this.open = true;
        this.openPiece = piece;
        this.openStart = start;
        this.openHash = hash;
        return;
      }
      this.holds(this.idOf(piece, start, at, hash));
    }
  }

  /** Ends the word the last piece ended in: the next piece, if any, begins a word of its own. */
  private closeWord(): void {
    if (!this.open) return;
    const joined = this.openJoined;
    const id =
      joined === undefined
        ? this.idOf(this.openPiece, this.openStart, this.openPiece.length, this.openHash)
        : this.idOf(joined, 0, joined.length, this.openHash);
    this.open = false;
    this.openPiece = '';
    this.openJoined = undefined;
    this.holds(id);
  }

  /** Notes that the text being added holds the word (once, however often it holds it). */
  private holds(id: number): void {
    const text = this.adding;
    if (this.lastText[id] === text) return;
    this.lastText[id] = text;
    this.counts[id] = (this.counts[id] as number) + 1;
    if (this.recentLength === this.recent.length) this.recent = grown(this.recent, this.recentLength + 1);
    this.recent[this.recentLength++] = id;
  }

  /**
   * Gathers the recent texts' words into a block now rather than once the block is full: a look-up reads
   * every word of the texts since the last block (a few hundred thousand once a large library is learnt).
   * Whether there were any.
   */
  gatherRecent(): boolean {
    if (this.recentTexts === 0) return false;
    this.makeBlock();
    return true;
  }

  /** Gathers the texts of each word of the recent texts into a block: a counting sort by word. */
  private makeBlock(): void {
    const words = this.words.length;
    const dense = this.bitmapUnits;
    // How many recent texts hold each word (a text notes a word once), then where each word's texts begin.
    const starts = new Int32Array(words + 1);
    for (let i = 0; i < this.recentLength; i += 1) {
      const after = (this.recent[i] as number) + 1;
      starts[after] = (starts[after] as number) + 1;
    }
    for (let id = 0; id < words; id += 1) {
      const count = starts[id + 1] as number;
      starts[id + 1] = (starts[id] as number) + Math.min(count, dense);
    }
    const next = starts.slice(0, words);
    const texts = new Uint16Array(starts[words] as number);
    for (let t = 0, i = 0; t < this.recentTexts; t += 1) {
      for (const end = this.recentEnds[t] as number; i < end; i += 1) {
        const id = this.recent[i] as number;
        const from = starts[id] as number;
        if ((starts[id + 1] as number) - from === dense) {
          const unit = from + (t >> 4);
          texts[unit] = (texts[unit] as number) | (1 << (t & 15));
        } else {
          const place = next[id] as number;
          texts[place] = t;
          next[id] = place + 1;
        }
      }
    }
    this.blocks.push({ words, first: this.texts - this.recentTexts, starts, texts });
    this.recentLength = 0;
    this.recentTexts = 0;
    if (this.recent.length > 1 << 16) this.recent = new Int32Array(1 << 16);
  }

  /** Calls `each` with every text that holds one of the words (a text once for each of them it holds). */
  private textsHolding(ids: readonly number[], each: (text: number) => void): void {
    const dense = this.bitmapUnits;
    for (const { words, first, starts, texts } of this.blocks) {
      for (const id of ids) {
        if (id >= words) continue;
        const from = starts[id] as number;
        const to = starts[id + 1] as number;
        if (to - from !== dense) {
          for (let i = from; i < to; i += 1) each(first + (texts[i] as number));
          continue;
        }
        for (let unit = 0; unit < dense; unit += 1) {
          for (let bits = texts[from + unit] as number; bits !== 0; bits &= bits - 1)
            each(first + 16 * unit + (31 - Math.clz32(bits & -bits)));
        }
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
   * A piece typed a letter at a time is searched for again at every key: a search is kept, and a piece that
   * contains a piece searched for before goes on from that search (the words before where it stopped that
   * contain the longer piece are among those it found) rather than from the start.
   */
  containing(piece: string, most = Infinity): number[] | undefined {
    this.joinNewWords();
    let search = this.searches.get(piece);
    if (search === undefined) {
      let from: Search | undefined;
      for (const [searched, kept] of this.searches) {
        if (piece.includes(searched) && (from === undefined || kept.next > from.next)) from = kept;
      }
      search = from
        ? { ids: from.ids.filter((id) => (this.words[id] as string).includes(piece)), next: from.next }
        : { ids: [], next: 0 };
      if (this.searches.size >= SEARCHES_KEPT) this.searches.delete(this.searches.keys().next().value as string);
    } else {
      // Kept as the latest.
      this.searches.delete(piece);
    }
    this.searches.set(piece, search);
    // Counted afresh: texts added since hold the same words more often.
    let postings = 0;
    for (const id of search.ids) postings += this.counts[id] as number;
    if (postings > most) return undefined;
    return this.searchOn(piece, search, postings, most) ? search.ids : undefined;
  }

  /**
   * Goes on with a search from its next word until its end or until its words list more than `most` texts:
   * whether it reached the end.
   */
  private searchOn(piece: string, search: Search, postings: number, most: number): boolean {
    if (search.next >= this.inAll) return true;
    let k = 0;
    while (k + 1 < this.searched.length && (this.searchedAt[k + 1] as number) <= (this.starts[search.next] as number))
      k += 1;
    let word = search.next;
    for (; k < this.searched.length; k += 1) {
      const text = this.searched[k] as string;
      const base = this.searchedAt[k] as number;
      const from = Math.max(1, (this.starts[search.next] as number) - base);
      for (let at = text.indexOf(piece, from); at >= 0;) {
        word = this.wordAt(base + at, word);
        search.ids.push(word);
        search.next = word + 1;
        postings += this.counts[word] as number;
        if (postings > most) return false;
        if (word + 1 >= this.inAll) break;
        const next = (this.starts[word + 1] as number) - base;
        if (next >= text.length) break;
        at = text.indexOf(piece, next);
      }
      search.next = Math.min(this.inAll, this.wordAt(base + text.length - 1, word) + 1);
    }
    search.next = this.inAll;
    return true;
  }

  /**
   * The word the place `at` of the search text is in (the last to begin at or before it), from word `from`
   * on: found by halves rather than by stepping through every word before it (tens of thousands).
   */
  private wordAt(at: number, from: number): number {
    let low = from;
    let high = this.inAll - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if ((this.starts[middle] as number) <= at) low = middle;
      else high = middle - 1;
    }
    return low;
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
  ): { holding: readonly number[] | undefined; readFor: string[] } {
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
    return { holding: this.holdingAll(found), readFor };
  }

  /**
   * The texts that hold a word of each list. A list is a kept search's own array: the next key often looks
   * up the same ones ("dana" of "dana p"), and finds them gathered while no text has been added since.
   */
  private holdingAll(found: number[][]): number[] {
    const last = this.gathered;
    if (
      last !== undefined &&
      last.texts === this.texts &&
      last.lists.length === found.length &&
      last.lists.every((ids, k) => ids === found[k])
    )
      return last.holding;
    // hits[text] counts the words looked up so far that the text holds.
    const hits = new Uint8Array(this.texts);
    const holding: number[] = [];
    found.forEach((ids, k) => {
      const end = k + 1 === found.length;
      this.textsHolding(ids, (text) => {
        if (hits[text] !== k) return;
        hits[text] = k + 1;
        if (end) holding.push(text);
      });
    });
    this.gathered = { lists: found, texts: this.texts, holding };
    return holding;
  }

  /** The number of the lower-cased word of `part` from `start` to `end`, whose hash is given. */
  private idOf(part: string, start: number, end: number, hash: number): number {
    const mask = (this.slots.length >> 1) - 1;
    let slot = hash & mask;
    for (let held = this.slots[2 * slot + 1] as number; held !== 0; held = this.slots[2 * slot + 1] as number) {
      if (this.slots[2 * slot] === hash && this.sameWritten(held - 1, part, start, end)) {
        return this.writtenWord[held - 1] as number;
      }
      slot = (slot + 1) & mask;
    }
    const known = this.writtenCount;
    const from = this.writtenStarts[known] as number;
    const to = from + end - start;
    if (to > this.units.length) {
      const units = new Uint16Array(Math.max(to, 2 * this.units.length));
      units.set(this.units.subarray(0, from));
      this.units = units;
    }
    for (let i = start; i < end; i += 1) this.units[from + i - start] = part.charCodeAt(i);
    const word = lowerCased(unitsText(this.units, from, to));
    let id = this.idOfWord.get(word);
    if (id === undefined) {
      id = this.words.length;
      this.words.push(word);
      this.idOfWord.set(word, id);
      this.counts = grown(this.counts, id + 1);
      if (id >= this.lastText.length) this.lastText = grownFilled(this.lastText, id + 1, -1);
    }
    this.writtenCount += 1;
    this.writtenWord = grown(this.writtenWord, known + 1);
    this.writtenStarts = grown(this.writtenStarts, known + 2);
    this.writtenWord[known] = id;
    this.writtenStarts[known + 1] = to;
    this.slots[2 * slot] = hash;
    this.slots[2 * slot + 1] = known + 1;
    // Kept at most half full, so that a look-up ends soon.
    if (4 * this.writtenCount > this.slots.length) this.rehash();
    return id;
  }

  /** Whether the written word `known` is `part` from `start` to `end`. */
  private sameWritten(known: number, part: string, start: number, end: number): boolean {
    const from = this.writtenStarts[known] as number;
    if ((this.writtenStarts[known + 1] as number) - from !== end - start) return false;
    for (let i = start; i < end; i += 1) if (this.units[from + i - start] !== part.charCodeAt(i)) return false;
    return true;
  }

  private rehash(): void {
    const slots = new Int32Array(this.slots.length * 2);
    const mask = (slots.length >> 1) - 1;
    for (let old = 0; old < this.slots.length; old += 2) {
      const held = this.slots[old + 1] as number;
      if (held === 0) continue;
      const hash = this.slots[old] as number;
      let slot = hash & mask;
      while (slots[2 * slot + 1] !== 0) slot = (slot + 1) & mask;
      slots[2 * slot] = hash;
      slots[2 * slot + 1] = held;
    }
    this.slots = slots;
  }

  /** Joins the words added since into the text a piece is searched in, ahead of the next search: whether any were. */
  joinNewWords(): boolean {
    if (this.inAll === this.words.length) return false;
    this.starts = grown(this.starts, this.words.length);
    for (let id = this.inAll; id < this.words.length;) {
      let last = this.searched.length - 1;
      if (last < 0 || (this.searched[last] as string).length >= this.searchedPieceUnits) {
        this.searched.push('\n');
        this.searchedAt.push(this.searchedUnits);
        this.searchedUnits += 1;
        last += 1;
      }
      const from = id;
      let length = (this.searched[last] as string).length;
      // A piece holds at least one word, however long.
      for (; id < this.words.length && (id === from || length < this.searchedPieceUnits); id += 1) {
        this.starts[id] = this.searchedUnits;
        const units = (this.words[id] as string).length + 1;
        this.searchedUnits += units;
        length += units;
      }
      this.searched[last] += `${this.words.slice(from, id).join('\n')}\n`;
    }
    this.inAll = this.words.length;
    return true;
  }
}
