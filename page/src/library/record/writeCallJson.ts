// The text form of "call.json", "cards.json" and a call's "interview.json": sorted keys,
// " : " between key and value, two-space indentation and no final line break.

/**
 * The JSON text of a "call.json" file as read: a byte-order mark before it (editors on some systems write
 * one) is no part of the call, and JSON's grammar has no place for it.
 */
export function callJsonText(fileText: string): string {
  return fileText.charCodeAt(0) === 0xfeff ? fileText.slice(1) : fileText;
}

/** What the writer accepts: JSON values, with undefined members treated as absent. */
export type WritableJson =
  null | undefined | boolean | number | string | readonly WritableJson[] | { readonly [key: string]: WritableJson };

export interface CallJsonOptions {
  /** "cards.json" leaves "/" as it is; the other files escape it. */
  escapeSlash?: boolean;
}

const NEEDS_ESCAPE_WITH_SLASH = /["\\/\u0000-\u001f]/;
const NEEDS_ESCAPE = /["\\\u0000-\u001f]/;
const ESCAPE_WITH_SLASH = /["\\/\u0000-\u001f]/g;
const ESCAPE = /["\\\u0000-\u001f]/g;

const SHORT_ESCAPES: Record<string, string> = {
  '"': '\\"',
  '\\': '\\\\',
  '/': '\\/',
  '\n': '\\n',
  '\r': '\\r',
  '\t': '\\t',
  '\b': '\\b',
  '\f': '\\f',
};

function escapeChar(ch: string): string {
  return SHORT_ESCAPES[ch] ?? `\\u${ch.charCodeAt(0).toString(16).padStart(4, '0')}`;
}

function isSorted(keys: string[]): boolean {
  for (let i = 1; i < keys.length; i++) if ((keys[i - 1] as string) > (keys[i] as string)) return false;
  return true;
}

/** The member names to write, in code-unit order; null and undefined members are left out. */
function writtenKeys(object: { readonly [key: string]: WritableJson }): string[] {
  let keys = Object.keys(object);
  if (keys.some((key) => object[key] === null || object[key] === undefined))
    keys = keys.filter((key) => object[key] !== null && object[key] !== undefined);
  return isSorted(keys) ? keys : keys.sort();
}

export function writeCallJson(value: WritableJson, options: CallJsonOptions = {}): string {
  const escapeSlash = options.escapeSlash ?? true;
  const needs = escapeSlash ? NEEDS_ESCAPE_WITH_SLASH : NEEDS_ESCAPE;
  const all = escapeSlash ? ESCAPE_WITH_SLASH : ESCAPE;
  let out = '';

  const quote = (text: string): string => (needs.test(text) ? `"${text.replace(all, escapeChar)}"` : `"${text}"`);
  // A long call holds thousands of objects with the same member names at the same depth: what
  // goes before each member (separator, indentation, quoted name) is made once, so the text is
  // built from far fewer pieces.
  const indents: string[] = [''];
  const indentAt = (depth: number): string => (indents[depth] ??= '  '.repeat(depth));
  const firstHeads: Map<string, string>[] = [];
  const nextHeads: Map<string, string>[] = [];
  const memberHead = (depth: number, key: string, first: boolean): string => {
    const known = ((first ? firstHeads : nextHeads)[depth] ??= new Map());
    let head = known.get(key);
    if (head === undefined) known.set(key, (head = `${first ? '{' : ','}\n${indentAt(depth)}${quote(key)} : `));
    return head;
  };

  const write = (v: WritableJson, depth: number): void => {
    if (v === null || v === undefined) {
      out += 'null';
      return;
    }
    switch (typeof v) {
      case 'boolean':
        out += v ? 'true' : 'false';
        return;
      case 'number':
        // String(n) is the shortest round-tripping form; JSON has no NaN or Infinity.
        out += Number.isFinite(v) ? String(v) : 'null';
        return;
      case 'string':
        out += quote(v);
        return;
    }
    const inner = depth + 1;
    if (Array.isArray(v)) {
      const list = v as readonly WritableJson[];
      if (list.length === 0) {
        out += `[\n\n${indentAt(depth)}]`;
        return;
      }
      const between = `,\n${indentAt(inner)}`;
      out += `[\n${indentAt(inner)}`;
      for (let i = 0; i < list.length; i++) {
        if (i > 0) out += between;
        write(list[i], inner);
      }
      out += `\n${indentAt(depth)}]`;
      return;
    }
    const object = v as { readonly [key: string]: WritableJson };
    const keys = writtenKeys(object);
    if (keys.length === 0) {
      out += `{\n\n${indentAt(depth)}}`;
      return;
    }
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i] as string;
      out += memberHead(inner, key, i === 0);
      write(object[key], inner);
    }
    out += `\n${indentAt(depth)}}`;
  };

  write(value, 0);
  return out;
}
