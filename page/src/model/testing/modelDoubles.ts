// Small doubles of the model road's tests: a storage kept in memory and a streamed reply read whole.

/** A key-value storage in memory (the thinking memory's storage); `values` shows what was kept. */
export function memoryStorage() {
  const values = new Map<string, string>();
  return {
    values,
    get: (key: string) => values.get(key),
    set: (key: string, text: string) => void values.set(key, text),
    remove: (key: string) => void values.delete(key),
  };
}

/** The whole text of a streamed reply. */
export async function collect(pieces: AsyncIterable<string>): Promise<string> {
  let text = '';
  for await (const piece of pieces) text += piece;
  return text;
}

/** One model proxy event carrying text, as the stand-in is scripted with. */
export const textEvent = (text: string) => ({ candidates: [{ content: { parts: [{ text }] } }] });
