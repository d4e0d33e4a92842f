/** A random version-4 UUID in upper case. */
export function newId(): string {
  return crypto.randomUUID().toUpperCase();
}

/** UTC ISO 8601 without milliseconds, e.g. 2025-03-04T15:07:09Z. */
export function isoSeconds(date: Date): string {
  // toISOString always ends in ".sssZ" (and throws for an invalid date).
  const iso = date.toISOString();
  return iso.slice(0, -5) + 'Z';
}
