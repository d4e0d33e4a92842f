// Small text helpers the live-call core needs. They mirror the page's shared
// helpers and are kept local so this folder builds on its own; fold them into
// the shared helpers once those land.

/** A fresh upper-case random UUID. */
export function newId(): string {
  return crypto.randomUUID().toUpperCase();
}

/** Number of code points (a surrogate pair counts once). */
export function charCount(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    // A high surrogate followed by a low one is one code point.
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
    count++;
  }
  return count;
}

/** Unicode NFKD, combining marks removed, lower case: compares words without accents. */
export function foldText(text: string): string {
  return text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
}

export type TemplateValues = Readonly<Record<string, string | null | undefined>>;

/**
 * Replaces each {{name}} (ASCII letters only) by its value in one pass; a name
 * without a value stays as written so a missing value is visible, not blank.
 */
export function fillTemplate(template: string, values: TemplateValues): string {
  return template.replace(/\{\{([A-Za-z]+)\}\}/g, (whole, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? whole : value;
  });
}
