// Finding a query's word in a text as quick find matches them: in the text lower-cased for the user's locale.
// Only Azeri, Lithuanian and Turkish have case mappings of their own: for any other locale the locale's lower
// case is the plain one, which the web view makes far faster (its locale-aware road converts each string
// through ICU: 82 MB of text took 0.4-1.1 s against 0.15-0.4 s). A word of ASCII characters is found in a
// text without lower-casing it at all, by a pattern that ignores case (10 ms for the same text): such a pattern
// matches a letter in either case and nothing but ASCII, and only two characters outside ASCII lower-case to a
// text with ASCII in it ("İ" and the Kelvin sign): a text the pattern does not match is lower-cased when it
// holds one of them.

/** Whether the user's locale lower-cases as the plain mapping does (the probes fail in tr, az and lt). */
const PLAIN_LOWER_CASE = 'I'.toLocaleLowerCase() === 'i' && '\u00cc'.toLocaleLowerCase() === '\u00ec';

/** The text lower-cased for the user's locale. */
export const lowerCased: (text: string) => string = PLAIN_LOWER_CASE
  ? (text) => text.toLowerCase()
  : (text) => text.toLocaleLowerCase();

const NOT_ASCII = /[^\x00-\x7f]/;
/** The characters outside ASCII whose lower case holds ASCII. */
const LOWER_CASE_HOLDS_ASCII = /[\u0130\u212a]/;

/** Whether a text lower-cased for the user's locale holds `word` (lower-cased, without white space). */
export function wordFinder(word: string): (text: string) => boolean {
  if (!PLAIN_LOWER_CASE || NOT_ASCII.test(word)) return (text) => lowerCased(text).includes(word);
  const escaped = word.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
  const pattern = new RegExp(escaped, 'i');
  // Most texts hold neither the word nor those two characters: one look at each tells.
  const either = new RegExp(`${escaped}|${LOWER_CASE_HOLDS_ASCII.source}`, 'i');
  return (text) =>
    either.test(text) && (pattern.test(text) || (LOWER_CASE_HOLDS_ASCII.test(text) && lowerCased(text).includes(word)));
}
