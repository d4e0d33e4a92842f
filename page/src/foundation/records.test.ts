import { describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { lazyReaderOf, readerOf } from './records';

describe('lazyReaderOf', () => {
  it('builds its schema on the first read, once, and reads as readerOf does', () => {
    const build = vi.fn(() => z.object({ kind: z.literal('start') }));
    const lazy = lazyReaderOf(build);
    expect(build).not.toHaveBeenCalled();
    const eager = readerOf(z.object({ kind: z.literal('start') }));
    for (const payload of [{ kind: 'start' }, { kind: 'stop' }, null, 'start'])
      expect(lazy(payload)).toEqual(eager(payload));
    expect(build).toHaveBeenCalledTimes(1);
  });
});
