import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from './memoryFiles';

describe('MemoryFiles', () => {
  it('lists folders once in first-stored order and hides dot names', async () => {
    const files = new MemoryFiles();
    await files.writeText('calls/b/call.json', '{}');
    await files.writeText('calls/a/call.json', '{}');
    await files.writeText('calls/b/transcript.md', '');
    await files.writeText('calls/.sync', '');
    await files.writeText('top.json', 'é');
    expect(await files.listDir('calls/')).toEqual([
      { name: 'b', isDir: true },
      { name: 'a', isDir: true },
    ]);
    expect(await files.listDir('')).toEqual([
      { name: 'calls', isDir: true },
      { name: 'top.json', isDir: false },
    ]);
    expect(await files.listDir('nothing')).toEqual([]);
    expect(await files.stat(['calls/a', 'top.json', 'none'])).toEqual([
      undefined,
      { modifiedMs: expect.any(Number), size: 2, changedMs: expect.any(Number) },
      undefined,
    ]);
  });

  it('advances the clock at least 1 ms per write', async () => {
    vi.useFakeTimers({ now: 5_000 });
    const files = new MemoryFiles();
    await files.writeText('a', '');
    await files.writeText('b', '');
    const [a, b] = await files.stat(['a', 'b']);
    expect((b?.modifiedMs ?? 0) - (a?.modifiedMs ?? 0)).toBe(1);
    vi.useRealTimers();
  });

  it('moves a folder, refuses an existing target and answers false for nothing', async () => {
    const files = new MemoryFiles();
    await files.writeText('x/1', 'one');
    await files.writeText('x/sub/2', 'two');
    await files.writeText('xy/3', 'not under x');
    await files.writeText('y/keep', 'k');
    await expect(files.move('x', 'y')).rejects.toBe('already exists: y');
    expect(await files.readText('x/1')).toBe('one');
    expect(await files.move('x', 'z')).toBe(true);
    expect(await Promise.all(['z/1', 'z/sub/2', 'xy/3', 'x/1'].map((path) => files.readText(path)))).toEqual([
      'one',
      'two',
      'not under x',
      undefined,
    ]);
    expect(await files.move('missing', 'w')).toBe(false);
    await files.trash('z');
    expect(await files.listDir('z')).toEqual([]);
  });
});
