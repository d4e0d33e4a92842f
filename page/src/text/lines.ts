// Line splitting shared by the parsers of model replies and pasted text.

/** Splits at CR LF, CR or LF alike, so text from any platform reads the same. */
export function splitLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}
