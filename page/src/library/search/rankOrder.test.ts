import { describe, expect, it } from 'vitest';
import { RankOrder } from './rankOrder';

describe('the rank order', () => {
  it('takes entries as a stable sort by score would, ties and all', () => {
    let state = 7;
    const next = () => (state = (state * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
    for (const size of [0, 1, 2, 3, 10, 257, 2000]) {
      // Few distinct scores, so that most entries tie; only some entries are ranked.
      const scores = Float64Array.from({ length: size }, () => Math.floor(next() * 5) / 4);
      const ranked = [...scores.keys()].filter(() => next() < 0.7);
      const order = new RankOrder(Uint32Array.from([...ranked].reverse()), scores);
      expect(order.count).toBe(ranked.length);
      const taken: number[] = [];
      for (let entry = order.take(); entry >= 0; entry = order.take()) taken.push(entry);
      expect(taken).toEqual(ranked.sort((a, b) => (scores[b] as number) - (scores[a] as number)));
    }
  });
});
