// Content identity of what the backup carries: a piece is known by the hash of its content, so two
// devices agree on "the same" without comparing the content itself. The hash and the canonical text
// are part of the stored state and of what other devices compute: they must never change.
import type { JsonObject, JsonValue } from '../library/record';

/**
 * The cyrb53 string hash over the text's UTF-16 code units (not its UTF-8 bytes): an integer
 * below 2^53. Math.imul keeps each product modulo 2^32, as the published algorithm does.
 */
export function hash53(text: string, seed: number): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x9e3779b1);
    h2 = Math.imul(h2 ^ c, 0x5f356495);
  }
  return finish(h1, h2);
}

function finish(h1: number, h2: number): number {
  const a = Math.imul(h1 ^ (h1 >>> 16), 0x85ebca6b) ^ Math.imul(h2 ^ (h2 >>> 13), 0xc2b2ae35);
  const b = Math.imul(h2 ^ (h2 >>> 16), 0x85ebca6b) ^ Math.imul(a ^ (a >>> 13), 0xc2b2ae35);
  return (b & 0x1fffff) * 0x100000000 + (a >>> 0);
}

/**
 * hash53 with seeds 1 and 2, each in base 36, joined by ".": the identity of a text. Both seeds
 * run in one pass over the text, which holds whole transcripts.
 */
export function textHash(text: string): string {
  let a1 = 0xdeadbeef ^ 1;
  let a2 = 0x41c6ce57 ^ 1;
  let b1 = 0xdeadbeef ^ 2;
  let b2 = 0x41c6ce57 ^ 2;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a1 = Math.imul(a1 ^ c, 0x9e3779b1);
    a2 = Math.imul(a2 ^ c, 0x5f356495);
    b1 = Math.imul(b1 ^ c, 0x9e3779b1);
    b2 = Math.imul(b2 ^ c, 0x5f356495);
  }
  return `${finish(a1, a2).toString(36)}.${finish(b1, b2).toString(36)}`;
}

/**
 * True when JSON.stringify already writes the value in canonical form: every object's members in
 * code-unit order and none of them null. Call files are written that way, so this is the usual case.
 */
function isCanonicalAsIs(value: JsonValue | undefined): boolean {
  if (value === null || typeof value !== 'object') return true;
  if (Array.isArray(value)) {
    for (const element of value) if (!isCanonicalAsIs(element)) return false;
    return true;
  }
  let previous: string | undefined;
  for (const key in value) {
    if (!Object.hasOwn(value, key)) continue;
    const member = value[key];
    if (member === null || member === undefined) return false;
    if (previous !== undefined && previous >= key) return false;
    if (!isCanonicalAsIs(member)) return false;
    previous = key;
  }
  return true;
}

/**
 * One text per JSON value whatever its key order: members sorted by code unit, null members left
 * out (so an absent key and a null one hash alike), numbers in their shortest form. JSON.stringify
 * writes strings, numbers and arrays the agreed way (short escapes, other controls and lone
 * surrogates as lower-case \u escapes, everything else, "/" too, as itself; -0 as 0).
 */
export function canonicalJson(value: JsonValue | undefined): string {
  if (value === null || value === undefined) return 'null';
  if (isCanonicalAsIs(value)) return JSON.stringify(value);
  if (Array.isArray(value)) {
    let out = '[';
    for (let i = 0; i < value.length; i++) {
      if (i > 0) out += ',';
      out += canonicalJson(value[i]);
    }
    return `${out}]`;
  }
  let out = '{';
  let first = true;
  for (const key of Object.keys(value as JsonObject).sort()) {
    const member = (value as JsonObject)[key];
    if (member === null || member === undefined) continue;
    out += `${first ? '' : ','}${JSON.stringify(key)}:${canonicalJson(member)}`;
    first = false;
  }
  return `${out}}`;
}

/** The hash of a call piece; a file piece is hashed as its raw text with `textHash`. */
export function pieceHash(value: JsonValue | undefined): string {
  return textHash(canonicalJson(value));
}
