import { describe, expect, it, vi } from 'vitest';
import { loadFaces } from './loadFaces';

describe('loadFaces', () => {
  it('starts every declared face, and a face that fails to load changes nothing', async () => {
    const ok = { load: vi.fn(() => Promise.resolve()) };
    const broken = { load: vi.fn(() => Promise.reject(new Error('no such file'))) };
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      loadFaces([ok, broken]);
      await new Promise((resolve) => setTimeout(resolve, 0));
    } finally {
      process.off('unhandledRejection', unhandled);
    }
    expect(ok.load).toHaveBeenCalledOnce();
    expect(broken.load).toHaveBeenCalledOnce();
    expect(unhandled).not.toHaveBeenCalled();
  });
});
