import { describe, expect, it } from 'vitest';
import { readLocalCall } from './callFile';
import type { SyncFiles } from './syncHost';

const filesWith = (text: string | undefined) => ({ readText: () => Promise.resolve(text) }) as unknown as SyncFiles;

describe('a saved call as the backup reads it', () => {
  it.each([
    ['a plain call file', '{"id":"a","title":"T"}', { id: 'a', title: 'T' }],
    ['a call file that starts with a byte-order mark', '\uFEFF{"id":"a","title":"T"}', { id: 'a', title: 'T' }],
    ['a list', '[1]', undefined],
    ['text that is no JSON', '{"id":', undefined],
  ])('%s', async (_name, text, record) => {
    expect(await readLocalCall(filesWith(text), 'a')).toEqual({ exists: true, record });
  });

  it('a missing file', async () => {
    expect(await readLocalCall(filesWith(undefined), 'a')).toEqual({ exists: false, record: undefined });
  });
});
