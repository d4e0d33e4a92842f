// A 32-bit hash of a text (FNV-1a over its UTF-16 units), for the caches' checks and the index's shards:
// each step is one-to-one in the hash, so any single unit changed always changes it.
export function textHash(text: string, from = 0, to = text.length): number {
  let hash = 0x811c9dc5;
  for (let i = from; i < to; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}
