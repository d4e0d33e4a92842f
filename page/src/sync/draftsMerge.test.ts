// @vitest-environment node
// Drafts merge key by key: what one side changed since the version both shared survives the other
// side's pull, whatever the other side did to other drafts.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { JsonObject } from '../library/record';
import { mergeDrafts } from './draftsMerge';

const KEYS = ['e1', 'e2', 'e3', '__proto__', 'norvu:new-note'];
const drafts: fc.Arbitrary<JsonObject> = fc
  .array(fc.tuple(fc.constantFrom(...KEYS), fc.constantFrom('a', 'b', 'c', '')), { maxLength: 5 })
  .map((pairs) => {
    const object: JsonObject = {};
    for (const [key, value] of pairs) Object.defineProperty(object, key, { value, enumerable: true, writable: true });
    return object;
  });

const get = (object: JsonObject | undefined, key: string) =>
  object !== undefined && Object.hasOwn(object, key) ? object[key] : undefined;

describe('mergeDrafts', () => {
  it.each([
    [
      'a draft edited here and not there is kept',
      { e1: 'a' },
      { e1: 'a2' },
      { e1: 'a', e2: 'b' },
      { e1: 'a2', e2: 'b' },
    ],
    [
      'a draft removed there and unchanged here is removed',
      { e1: 'a', e2: 'b' },
      { e1: 'a', e2: 'b' },
      { e2: 'b' },
      { e2: 'b' },
    ],
    ['a draft removed there and edited here since is kept', { e1: 'a' }, { e1: 'a2' }, {}, { e1: 'a2' }],
    ['a draft removed here and edited there since is kept', { e1: 'a' }, {}, { e1: 'a2' }, { e1: 'a2' }],
    ['without a shared version nothing counts as removed', undefined, { e1: 'a' }, { e2: 'b' }, { e1: 'a', e2: 'b' }],
  ])('%s', (_name, base, local, remote, merged) => {
    expect(mergeDrafts(base, local, remote, false)).toEqual({ merged, localLost: false });
  });

  it('a draft edited on both sides takes the side the conflict rule names, and says when the local one lost', () => {
    expect(mergeDrafts({ e1: 'a' }, { e1: 'mine' }, { e1: 'theirs' }, true)).toEqual({
      merged: { e1: 'mine' },
      localLost: false,
    });
    expect(mergeDrafts({ e1: 'a' }, { e1: 'mine' }, { e1: 'theirs' }, false)).toEqual({
      merged: { e1: 'theirs' },
      localLost: true,
    });
  });

  it('loses no edit of either side unless both edited that draft', () => {
    const seed = Number(process.env.DRAFTS_MERGE_SEED ?? Date.now() % 2 ** 31);
    console.info(`drafts merge property: seed ${seed}`);
    fc.assert(
      fc.property(
        fc.option(drafts, { nil: undefined }),
        drafts,
        drafts,
        fc.boolean(),
        (base, local, remote, localWins) => {
          const { merged, localLost } = mergeDrafts(base, local, remote, localWins);
          let lost = false;
          for (const key of new Set([...KEYS])) {
            const [b, l, r, m] = [get(base, key), get(local, key), get(remote, key), get(merged, key)];
            // Every merged draft is one side's.
            expect(m === l || m === r).toBe(true);
            const editedHere = l !== undefined && l !== b;
            const editedThere = r !== undefined && r !== b;
            const bothEdited = editedHere && editedThere && l !== r;
            if (editedHere && !bothEdited) expect(m).toBe(l);
            if (editedThere && !bothEdited) expect(m).toBe(r);
            if (bothEdited) expect(m).toBe(localWins ? l : r);
            if (bothEdited && !localWins) lost = true;
            // A draft goes only when one side removed it and the other left it as shared (or both removed it).
            if (m === undefined && (l !== undefined || r !== undefined)) expect(l === b || r === b).toBe(true);
          }
          expect(localLost).toBe(lost);
          // The same merge seen from the other side.
          expect(mergeDrafts(base, remote, local, !localWins).merged).toEqual(merged);
        },
      ),
      { seed, numRuns: 500 },
    );
  });
});
