// A term's list packed small for the cache folder: the page reads these lists through the bridge on a
// question, and a common word's list covers nearly every chunk of every call. Per call: the slot's step
// from the previous one, the number of chunks, then each chunk's step from the previous chunk and its
// occurrences, all as base-128 numbers in base64.

/** Packs a term's list call by call as an index is made: a few bytes a chunk, never the numbers themselves. */
export class PackedListBuilder {
  private bytes = new Uint8Array(16);
  private length = 0;
  private lastSlot = 0;

  /** One call's chunk, occurrences, … pairs in chunk order; calls come in slot order. */
  addCall(slot: number, pairs: ArrayLike<number>): void {
    this.put(slot - this.lastSlot);
    this.put(pairs.length / 2);
    let previousChunk = 0;
    for (let i = 0; i < pairs.length; i += 2) {
      const chunk = pairs[i] as number;
      this.put(chunk - previousChunk);
      this.put(pairs[i + 1] as number);
      previousChunk = chunk;
    }
    this.lastSlot = slot;
  }

  text(): string {
    let binary = '';
    const STEP = 0x8000;
    for (let i = 0; i < this.length; i += STEP) {
      binary += String.fromCharCode(...this.bytes.subarray(i, Math.min(i + STEP, this.length)));
    }
    return btoa(binary);
  }

  private put(value: number): void {
    if (this.length + 5 > this.bytes.length) {
      const grown = new Uint8Array(this.bytes.length * 2);
      grown.set(this.bytes);
      this.bytes = grown;
    }
    let rest = value;
    while (rest >= 0x80) {
      this.bytes[this.length++] = (rest & 0x7f) | 0x80;
      rest = Math.floor(rest / 0x80);
    }
    this.bytes[this.length++] = rest;
  }
}

/** Packs slot, chunk, occurrences, … triples (slot order, then chunk order). */
export function packList(triples: ArrayLike<number>): string {
  const builder = new PackedListBuilder();
  for (let i = 0; i < triples.length;) {
    const slot = triples[i] as number;
    const pairs: number[] = [];
    for (; i < triples.length && triples[i] === slot; i += 3)
      pairs.push(triples[i + 1] as number, triples[i + 2] as number);
    builder.addCall(slot, pairs);
  }
  return builder.text();
}

/** The triples back, or nothing when the text is not a packed list or names a slot of `slots` or more. */
export function unpackList(text: string, slots = 2 ** 32): Uint32Array | undefined {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return undefined;
  }
  let at = 0;
  const take = (): number => {
    let value = 0;
    let scale = 1;
    for (;;) {
      if (at >= binary.length || scale > 2 ** 28) return -1;
      const byte = binary.charCodeAt(at);
      at += 1;
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value;
      scale *= 0x80;
    }
  };
  // Every chunk takes two bytes at least and adds three numbers, its call's slot among them.
  const out = new Uint32Array(Math.floor((binary.length * 3) / 2) + 3);
  let size = 0;
  let slot = 0;
  while (at < binary.length) {
    const step = take();
    const count = take();
    if (step < 0 || count <= 0) return undefined;
    slot += step;
    if (slot >= slots || slot > 0xffffffff) return undefined;
    let chunk = 0;
    for (let n = 0; n < count; n += 1) {
      const chunkStep = take();
      const occurrences = take();
      if (chunkStep < 0 || occurrences < 0) return undefined;
      chunk += chunkStep;
      if (chunk > 0xffffffff || occurrences > 0xffffffff || size + 3 > out.length) return undefined;
      out[size] = slot;
      out[size + 1] = chunk;
      out[size + 2] = occurrences;
      size += 3;
    }
  }
  return out.slice(0, size);
}
