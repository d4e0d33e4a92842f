// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MemoryFiles } from './memoryFiles';
import { WriteHold } from './writeHold';

describe('WriteHold', () => {
  it('waits for changes on their way, holds later ones, and lets them land where the release says', async () => {
    const files = new MemoryFiles();
    const hold = new WriteHold();
    const held = hold.wrap(files);
    const slow = files.hold('writeText', 'drafts.json');
    const early = held.writeText('drafts.json', 'early');
    await slow.reached;
    let holding = false;
    const holdDone = hold.hold().then(() => (holding = true));
    await Promise.resolve();
    expect(holding).toBe(false);
    slow.release();
    await early;
    await holdDone;

    const late = held.writeText('folders.json', 'late');
    const stray = held.writeText('calls/c1/interview.json', 'session');
    expect(await held.readText('drafts.json')).toBe('early');
    await Promise.resolve();
    expect(files.files.has('folders.json')).toBe(false);
    hold.release((path) => (path.startsWith('calls/') ? `.accounts/a/${path}` : path));
    await Promise.all([late, stray]);
    expect(files.files.get('folders.json')).toBe('late');
    expect(files.files.get('.accounts/a/calls/c1/interview.json')).toBe('session');
    expect(files.files.has('calls/c1/interview.json')).toBe(false);
  });
});
