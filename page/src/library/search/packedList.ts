// A term's list packed small for the cache folder: the page reads these lists through the bridge on a
// question, and a common word's list covers nearly every chunk of every call. Per call: the slot's step
// from the previous one, the number of chunks, then each chunk's step from the previous chunk and its
// occurrences, all as base-128 numbers in base64.

/** Packs slot, chunk, occurrences, … triples (slot order, then chunk order). */
export function packList(triples: ArrayLike<number>): string {
  const bytes: number[] = [];
  const put = (value: number): void => {
    let rest = value;
    while (rest >= 0x80) {
      bytes.push((rest & 0x7f) | 0x80);
      rest = Math.floor(rest / 0x80);
    }
    bytes.push(rest);
  };
  let previousSlot = 0;
  for (let i = 0; i < triples.length;) {
    const slot = triples[i] as number;
    let end = i;
    while (end < triples.length && triples[end] === slot) end += 3;
    put(slot - previousSlot);
    put((end - i) / 3);
    let previousChunk = 0;
    for (let j = i; j < end; j += 3) {
      put((triples[j + 1] as number) - previousChunk);
      put(triples[j + 2] as number);
      previousChunk = triples[j + 1] as number;
    }
    previousSlot = slot;
    i = end;
  }
  let binary = '';
  const STEP = 0x8000;
  for (let i = 0; i < bytes.length; i += STEP) binary += String.fromCharCode(...bytes.slice(i, i + STEP));
  return btoa(binary);
}

/** The triples back, or nothing when the text is not a packed list. */
export function unpackList(text: string): Uint32Array | undefined {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return undefined;
  }
  let at = 0;
  const take = (): number | undefined => {
    let value = 0;
    let scale = 1;
    for (;;) {
      if (at >= binary.length || scale > 2 ** 28) return undefined;
      const byte = binary.charCodeAt(at);
      at += 1;
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value;
      scale *= 0x80;
    }
  };
  const out: number[] = [];
  let slot = 0;
  while (at < binary.length) {
    const step = take();
    const count = take();
    if (step === undefined || count === undefined || count === 0) return undefined;
    slot += step;
    let chunk = 0;
    for (let n = 0; n < count; n += 1) {
      const chunkStep = take();
      const occurrences = take();
      if (chunkStep === undefined || occurrences === undefined) return undefined;
      chunk += chunkStep;
      out.push(slot, chunk, occurrences);
    }
  }
  return out.some((n) => n > 0xffffffff) ? undefined : Uint32Array.from(out);
}
