// drafts.json is a map of independent drafts, one per meeting: two devices that each changed some of
// them must both keep what they changed. Merged key by key against the version both last shared
// (the one the server was known to hold): a draft changed on one side only takes that side, also
// when the change is a removal; one changed on both sides differently keeps the edit over the
// removal, and between two edits the side the file's conflict rule names.
import type { JsonObject, JsonValue } from '../library/record';
import { canonicalJson } from './hashing';

export interface DraftsMerge {
  merged: JsonObject;
  /** A draft edited here gave way to the other side's edit: the local file must be kept aside first. */
  localLost: boolean;
}

const same = (a: JsonValue | undefined, b: JsonValue | undefined): boolean =>
  a === undefined || b === undefined ? a === b : canonicalJson(a) === canonicalJson(b);

function own(object: JsonObject | undefined, key: string): JsonValue | undefined {
  return object !== undefined && Object.hasOwn(object, key) ? object[key] : undefined;
}

/**
 * `base` is the version both sides last shared, or nothing when it is not known (then every draft
 * that is on one side only is kept). `localWins` settles a draft both sides edited differently.
 */
export function mergeDrafts(
  base: JsonObject | undefined,
  local: JsonObject,
  remote: JsonObject,
  localWins: boolean,
): DraftsMerge {
  const merged: JsonObject = {};
  let localLost = false;
  // Local order first, then what is new from the other side: a merge moves no draft around.
  const keys = new Set([...Object.keys(local), ...Object.keys(remote)]);
  for (const key of keys) {
    const mine = own(local, key);
    const theirs = own(remote, key);
    const shared = own(base, key);
    let value: JsonValue | undefined;
    if (same(mine, theirs) || same(theirs, shared)) value = mine;
    else if (same(mine, shared)) value = theirs;
    else if (mine === undefined) value = theirs;
    else if (theirs === undefined) value = mine;
    else {
      value = localWins ? mine : theirs;
      if (!localWins) localLost = true;
    }
    // Defined, not assigned: a draft keyed "__proto__" stays a draft.
    if (value !== undefined)
      Object.defineProperty(merged, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return { merged, localLost };
}
