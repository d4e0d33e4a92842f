// The words of many texts, each by number, and which texts hold each word: which texts contain a piece of
// a word is then found among the distinct words (tens of thousands) rather than in every text.
// A text is split at white space and lower-cased for the user's locale, so a piece of a word without
// white space is in a text exactly when it is in one of the text's words.

const WHITE_SPACE = /\s+/;

function grown(array: Int32Array<ArrayBuffer>, size: number): Int32Array<ArrayBuffer> {
  if (size <= array.length) return array;
  const next = new Int32Array(Math.max(size, array.length * 2, 4));
  next.set(array);
  return next;
}

export class WordIndex {
  /** How many texts were added; the next text's number. */
  texts = 0;
  private readonly words: string[] = [];
  private readonly idOfWord = new Map<string, number>();
  /** Each word as written to its lower-cased word's number: most words recur, and lower-casing is slow. */
  private readonly idOfWritten = new Map<string, number>();
  /** The numbers of the texts that hold each word, ascending, and how many. */
  private readonly postings: Int32Array<ArrayBuffer>[] = [];
  private counts = new Int32Array(0);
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
      for (const written of part.split(WHITE_SPACE)) {
        if (written === '') continue;
        const id = this.idOf(written);
        const count = this.counts[id] as number;
        const list = this.postings[id] as Int32Array<ArrayBuffer>;
        // Texts are added in order: a word met again in the same text is its list's last entry.
        if (count > 0 && list[count - 1] === text) continue;
        if (count === list.length) {
          const longer = grown(list, count + 1);
          this.postings[id] = longer;
          longer[count] = text;
        } else {
          list[count] = text;
        }
        this.counts[id] = count + 1;
      }
    }
    return text;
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

  /** Calls `visit` with the number of each text that holds the word, ascending. */
  forEachText(id: number, visit: (text: number) => void): void {
    const list = this.postings[id] as Int32Array<ArrayBuffer>;
    const count = this.counts[id] as number;
    for (let i = 0; i < count; i += 1) visit(list[i] as number);
  }

  private idOf(written: string): number {
    let id = this.idOfWritten.get(written);
    if (id !== undefined) return id;
    const word = written.toLocaleLowerCase();
    id = this.idOfWord.get(word);
    if (id === undefined) {
      id = this.words.length;
      this.words.push(word);
      this.idOfWord.set(word, id);
      this.postings.push(new Int32Array(2));
      this.counts = grown(this.counts, id + 1);
    }
    this.idOfWritten.set(written, id);
    return id;
  }

  private joinNewWords(): void {
    if (this.inAll === this.words.length) return;
    const added = this.words.slice(this.inAll);
    this.starts = grown(this.starts, this.words.length);
    let at = this.all.length;
    for (let id = this.inAll; id < this.words.length; id += 1) {
      this.starts[id] = at;
      at += (this.words[id] as string).length + 1;
    }
    this.all += `${added.join('\n')}\n`;
    this.inAll = this.words.length;
  }
}
