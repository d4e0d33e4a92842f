import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { DRAFT_SAVE_DELAY_MS, DraftsStore } from './draftsStore';

const PATH = 'drafts.json';
const IO_ERROR = 'Input/output error (os error 5)';

async function storeOver(initial: Record<string, string> = {}) {
  const files = new MemoryFiles(initial);
  const drafts = new DraftsStore(files);
  await drafts.load();
  return { files, drafts };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('DraftsStore', () => {
  it('writes compact JSON 400 ms after the last change, and drops an entry cleared to empty', async () => {
    const { files, drafts } = await storeOver({ [PATH]: '{"e1":"old","e2":"keep"}' });
    drafts.set('e1', 'new');
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS - 1);
    drafts.set('e3', 'third');
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS - 1);
    expect(files.log).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(files.files.get(PATH)).toBe('{"e1":"new","e2":"keep","e3":"third"}');
    drafts.set('e1', '');
    drafts.remove('e2');
    await drafts.flush();
    expect(files.files.get(PATH)).toBe('{"e3":"third"}');
    expect(drafts.text('e1')).toBe('');
    expect(files.log).toHaveLength(2);
  });

  it('writes nothing for a change that changes nothing', async () => {
    const { files, drafts } = await storeOver({ [PATH]: '{"e1":"same"}' });
    drafts.set('e1', 'same');
    drafts.set('e2', '');
    drafts.remove('e9');
    await drafts.flush();
    expect(files.log).toEqual([]);
  });

  it('keeps a failed write waiting, passes the failure to the flush, and writes it at the next flush', async () => {
    const { files, drafts } = await storeOver();
    drafts.set('e1', 'typed');
    files.failOnce('writeText', PATH, IO_ERROR);
    await expect(drafts.flush()).rejects.toBe(IO_ERROR);
    expect(drafts.dirty).toBe(true);
    await drafts.flush();
    expect(drafts.dirty).toBe(false);
    expect(files.files.get(PATH)).toBe('{"e1":"typed"}');
  });

  it('never replaces typed text by a load', async () => {
    const { files, drafts } = await storeOver({ [PATH]: '{"e1":"saved"}' });
    drafts.set('e1', 'typing');
    files.files.set(PATH, '{"e1":"from another device"}');
    await drafts.load();
    expect(drafts.text('e1')).toBe('typing');
    await drafts.flush();
    await drafts.load();
    expect(drafts.text('e1')).toBe('typing');
  });

  it('after a failed read, reads again before writing and keeps the drafts it could not read', async () => {
    const files = new MemoryFiles({ [PATH]: '{"e1":"one","e2":"two"}' });
    files.failOnce('readText', PATH, IO_ERROR);
    const drafts = new DraftsStore(files);
    await drafts.load();
    expect(drafts.notes).toEqual({});
    drafts.set('e3', 'three');
    drafts.set('e2', 'mine');
    await drafts.flush();
    expect(JSON.parse(files.files.get(PATH) ?? '')).toEqual({ e1: 'one', e2: 'mine', e3: 'three' });
    expect(drafts.text('e1')).toBe('one');
  });

  it('fails the write, and writes nothing, while the file still cannot be read', async () => {
    const files = new MemoryFiles({ [PATH]: '{"e1":"one"}' });
    files.failOnce('readText', PATH, IO_ERROR);
    const drafts = new DraftsStore(files);
    await drafts.load();
    drafts.set('e2', 'two');
    files.failOnce('readText', PATH, IO_ERROR);
    await expect(drafts.flush()).rejects.toBe(IO_ERROR);
    expect(files.log).toEqual([]);
    await drafts.flush();
    expect(JSON.parse(files.files.get(PATH) ?? '')).toEqual({ e1: 'one', e2: 'two' });
  });

  it.each([
    ['text that is not JSON', '{"e1": "cut of'],
    ['a list', '["e1"]'],
  ])('sets %s aside byte for byte before the first write', async (_what, text) => {
    const { files, drafts } = await storeOver({ [PATH]: text });
    expect(drafts.notes).toEqual({});
    drafts.set('e1', 'fresh');
    await drafts.flush();
    const aside = files.paths().filter((path) => /^drafts\.unreadable-\d+\.json$/.test(path));
    expect(aside).toHaveLength(1);
    expect(files.files.get(aside[0] ?? '')).toBe(text);
    expect(files.files.get(PATH)).toBe('{"e1":"fresh"}');
  });

  it('reads a missing or empty file as no drafts and writes over it without setting anything aside', async () => {
    for (const initial of [{}, { [PATH]: '' }] as Record<string, string>[]) {
      const { files, drafts } = await storeOver(initial);
      drafts.set('e1', 'x');
      await drafts.flush();
      expect(files.paths()).toEqual([PATH]);
    }
  });

  // Another writer (a backup pull taking in another device's drafts) may change the file at any time
  // between this store's writes. Whatever the order, each draft ends as its last writer left it: the
  // typed ones as typed here, the others as the file was last given them.
  it('keeps both the typed drafts and the ones written into the file under it, in any order', async () => {
    const seed = Number(process.env.NORVU_DRAFTS_SEED ?? Date.now() % 2 ** 31);
    console.info(`drafts store property: seed ${seed} (NORVU_DRAFTS_SEED replays it)`);
    const typed = fc.constantFrom('a', 'b', 'c');
    const pulled = fc.constantFrom('x', 'y', 'z');
    const text = fc.constantFrom('', 'one', 'two', 'three');
    const action = fc.oneof(
      fc.record({ kind: fc.constant('type' as const), key: typed, text }),
      fc.record({ kind: fc.constant('pull' as const), changes: fc.array(fc.tuple(pulled, text), { maxLength: 3 }) }),
      fc.record({
        kind: fc.constant('flush' as const),
        fails: fc.boolean(),
        typedMeanwhile: fc.option(fc.tuple(typed, text), { nil: undefined }),
      }),
      fc.record({ kind: fc.constant('load' as const) }),
    );
    await fc.assert(
      fc.asyncProperty(fc.array(action, { maxLength: 14 }), async (actions) => {
        const { files, drafts } = await storeOver({ [PATH]: '{"a":"saved","x":"theirs"}' });
        const expected = new Map<string, string>([
          ['a', 'saved'],
          ['x', 'theirs'],
        ]);
        const put = (key: string, value: string) => (value === '' ? expected.delete(key) : expected.set(key, value));
        for (const step of actions) {
          if (step.kind === 'type') {
            drafts.set(step.key, step.text);
            put(step.key, step.text);
          } else if (step.kind === 'pull') {
            const onDisk = JSON.parse(files.files.get(PATH) ?? '{}') as Record<string, string>;
            for (const [key, value] of step.changes) {
              if (value === '') delete onDisk[key];
              else onDisk[key] = value;
              put(key, value);
            }
            files.files.set(PATH, JSON.stringify(onDisk));
          } else if (step.kind === 'load') {
            await drafts.load();
          } else {
            if (step.fails && drafts.dirty) files.failOnce('writeText', PATH, IO_ERROR);
            const run = drafts.flush().catch(() => undefined);
            if (step.typedMeanwhile) {
              const [key, value] = step.typedMeanwhile;
              drafts.set(key, value);
              put(key, value);
            }
            await run;
          }
        }
        await drafts.flush();
        expect(JSON.parse(files.files.get(PATH) ?? '{}')).toEqual(Object.fromEntries(expected));
        await drafts.load();
        for (const key of ['a', 'b', 'c', 'x', 'y', 'z']) expect(drafts.text(key)).toBe(expected.get(key) ?? '');
      }),
      { seed, numRuns: 300 },
    );
  });
});
