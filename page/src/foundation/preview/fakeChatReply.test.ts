import { describe, expect, it } from 'vitest';
import { fakeModelReply } from './fakeReply';

describe("the preview's chat reply", () => {
  it.each([
    [
      'the first index line',
      "You are norvu, the user's assistant for x\n- Tue 4 Mar | Sync\n- c9 | Tue | T\n- c8 | x",
      'c9',
    ],
    [
      'the first call mark, past the placeholder',
      'You are norvu, preparing x [[call:<id>]]\n[call:p1] Kickoff · Tue',
      'p1',
    ],
    ['no call at all', "You are norvu, the user's assistant for one meeting. [[call:<id>]]", undefined],
  ])('cites %s', (_name, system, id) => {
    const reply = fakeModelReply(system, 'Q');
    const [first, ...bullets] = reply.split('\n');
    expect(first).toMatch(/\*\*.+\*\*/);
    expect(first?.endsWith(id === undefined ? '**.' : ` [[call:${id}]].`)).toBe(true);
    expect(bullets.every((line) => line.startsWith('- '))).toBe(true);
    expect(bullets).toHaveLength(2);
  });
});
