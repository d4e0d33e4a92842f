// Sizes the backup keeps to, all in UTF-8 bytes (what travels), while name lengths count UTF-16
// code units (see syncNames.ts).

export const syncLimits = {
  /** Largest piece that is sent, and largest file on disk that is read at all. */
  itemBytes: 1_000_000,
  /** Most changes in one push request. */
  changesPerPush: 100,
  /** Most bytes of changes in one push request: the sum of each change's compact JSON. */
  pushBytes: 3_800_000,
} as const;

/** Room a call change keeps below pushBytes for its keys and times around the pieces' bodies. */
export const CALL_CHANGE_MARGIN = 2_000;

/** The UTF-8 length of a text; a lone surrogate counts as the three bytes of U+FFFD it becomes. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** The size of a value as it travels: the UTF-8 length of its compact JSON. */
export function jsonBytes(value: unknown): number {
  return utf8Length(JSON.stringify(value) ?? '');
}
