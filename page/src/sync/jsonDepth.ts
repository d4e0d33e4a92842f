// How deep JSON from outside may nest before the backup refuses it: hashing and writing a value
// recurse once per level, so a value nested thousands deep (a hostile server's change, a call.json
// written by hand) would run out of stack at every cycle. A call's pieces need a handful of levels.

/** Deepest nesting of objects and lists the backup takes, the outermost value counting as the first. */
export const maxJsonDepth = 32;

/** Whether objects and lists inside `value` nest more than `limit` deep; looks no deeper than that. */
export function nestedDeeperThan(value: unknown, limit = maxJsonDepth): boolean {
  const stack: [unknown, number][] = [[value, 0]];
  for (let next = stack.pop(); next !== undefined; next = stack.pop()) {
    const [item, depth] = next;
    if (typeof item !== 'object' || item === null) continue;
    if (depth >= limit) return true;
    for (const child of Object.values(item)) stack.push([child, depth + 1]);
  }
  return false;
}
