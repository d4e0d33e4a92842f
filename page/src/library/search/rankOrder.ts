// Scored entries in rank order, taken one at a time: a common word scores nearly every chunk of a large
// library, and only the first few are ever kept. A binary heap made in one pass, so that taking the
// first dozen of a million costs little more than scoring them.

/**
 * Entries by score, highest first; entries of equal score by number, lowest first (the order a stable
 * sort keeps). Scores compare as a sort comparator `b - a` does, so NaN counts as equal.
 */
export class RankOrder {
  private size: number;

  /**
   * @param heap the numbers of the entries to rank, in any order; taken over.
   * @param scores each entry's score, by number.
   */
  constructor(
    private readonly heap: Uint32Array,
    private readonly scores: Float64Array,
  ) {
    this.size = heap.length;
    for (let i = (this.size >> 1) - 1; i >= 0; i -= 1) this.sink(i);
  }

  /** How many are left. */
  get count(): number {
    return this.size;
  }

  /** The next entry's number, or -1 when none is left. */
  take(): number {
    if (this.size === 0) return -1;
    const top = this.heap[0] as number;
    this.size -= 1;
    this.heap[0] = this.heap[this.size] as number;
    this.sink(0);
    return top;
  }

  private before(a: number, b: number): boolean {
    const byScore = (this.scores[b] as number) - (this.scores[a] as number);
    if (byScore < 0) return true;
    if (byScore > 0) return false;
    return a < b;
  }

  private sink(from: number): void {
    const heap = this.heap;
    const size = this.size;
    const entry = heap[from] as number;
    let at = from;
    for (;;) {
      let child = 2 * at + 1;
      if (child >= size) break;
      if (child + 1 < size && this.before(heap[child + 1] as number, heap[child] as number)) child += 1;
      if (!this.before(heap[child] as number, entry)) break;
      heap[at] = heap[child] as number;
      at = child;
    }
    heap[at] = entry;
  }
}
