// The engine's own base64 coders (`Uint8Array.fromBase64`, `toBase64`), where it has them: several times
// faster than a loop in script on the megabytes of a cache file.

/** Decodes base64; with `lastChunkHandling: 'strict'` it throws on anything but whole padded base64. */
export type FromBase64 = (text: string, options?: { lastChunkHandling: 'strict' }) => Uint8Array<ArrayBuffer>;

export const engineFromBase64: FromBase64 | undefined = (
  Uint8Array as unknown as { fromBase64?: FromBase64 }
).fromBase64?.bind(Uint8Array);

/** The bytes as base64, by the engine's encoder where it has one. */
export function toBase64(bytes: Uint8Array): string {
  const own = (bytes as { toBase64?: () => string }).toBase64;
  if (own) return own.call(bytes);
  // Whole groups of three bytes at a time, so that the pieces join into one text.
  const group = 3 * 8 * 1024;
  let text = '';
  for (let from = 0; from < bytes.length; from += group) {
    text += btoa(String.fromCharCode(...bytes.subarray(from, from + group)));
  }
  return text;
}

/** The bytes of base64 text; throws when it is not base64. */
export function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  if (engineFromBase64) return engineFromBase64(text);
  return Uint8Array.from(atob(text), (char) => char.charCodeAt(0));
}
