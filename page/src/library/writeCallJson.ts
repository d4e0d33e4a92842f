// The text form of "call.json", "cards.json" and a call's "interview.json": sorted keys,
// " : " between key and value, two-space indentation and no final line break.

/** What the writer accepts: JSON values, with undefined members treated as absent. */
export type WritableJson =
  | null
  | undefined
  | boolean
  | number
  | string
  | readonly WritableJson[]
  | { readonly [key: string]: WritableJson };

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

export function writeCallJson(value: WritableJson, options: CallJsonOptions = {}): string {
  const escapeSlash = options.escapeSlash ?? true;
  const needs = escapeSlash ? NEEDS_ESCAPE_WITH_SLASH : NEEDS_ESCAPE;
  const all = escapeSlash ? ESCAPE_WITH_SLASH : ESCAPE;

  const quote = (text: string): string =>
    needs.test(text) ? `"${text.replace(all, escapeChar)}"` : `"${text}"`;

  const write = (v: WritableJson, indent: string): string => {
    if (v === null || v === undefined) return 'null';
    switch (typeof v) {
      case 'boolean':
        return v ? 'true' : 'false';
      case 'number':
        // String(n) is the shortest round-tripping form; JSON has no NaN or Infinity.
        return Number.isFinite(v) ? String(v) : 'null';
      case 'string':
        return quote(v);
    }
    const inner = indent + '  ';
    if (Array.isArray(v)) {
      const list = v as readonly WritableJson[];
      if (list.length === 0) return `[\n\n${indent}]`;
      const parts = list.map((item) => inner + write(item, inner));
      return `[\n${parts.join(',\n')}\n${indent}]`;
    }
    const object = v as { readonly [key: string]: WritableJson };
    const keys = Object.keys(object)
      .filter((key) => object[key] !== null && object[key] !== undefined)
      .sort();
    if (keys.length === 0) return `{\n\n${indent}}`;
    const parts = keys.map((key) => `${inner}${quote(key)} : ${write(object[key], inner)}`);
    return `{\n${parts.join(',\n')}\n${indent}}`;
  };

  return write(value, '');
}
