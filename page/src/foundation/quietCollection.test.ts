// The promise: a collection (which holds the page up while it runs) is asked for only once the page has had
// neither work nor input for a while and waits for no answer to a recent call, only after enough work since
// the last one, and surely once these hold.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { CALL_RECENT_MS, QUIET_MS, QuietCollection, TURN_GAP_MOST_MS, WORK_MS_LEAST } from './quietCollection';

/** A clock whose timers run only as it is moved on. */
class SteppedClock {
  at = 0;
  private timers: { at: number; run: () => void }[] = [];

  now = (): number => this.at;
  setTimer = (run: () => void, ms: number): void => {
    this.timers.push({ at: this.at + ms, run });
  };

  moveTo(to: number): void {
    for (;;) {
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > to) break;
      this.timers.shift();
      this.at = Math.max(this.at, next.at);
      next.run();
    }
    this.at = to;
  }
}

type Step =
  | { kind: 'work'; turns: number; gap: number }
  | { kind: 'input' }
  | { kind: 'wait'; ms: number }
  | { kind: 'call' }
  | { kind: 'answer'; which: number };
const step: fc.Arbitrary<Step> = fc.oneof(
  fc.constant({ kind: 'call' as const }),
  fc.record({ kind: fc.constant('answer' as const), which: fc.nat() }),
  fc.record({
    kind: fc.constant('work' as const),
    turns: fc.integer({ min: 1, max: 80 }),
    gap: fc.integer({ min: 1, max: 150 }),
  }),
  fc.constant({ kind: 'input' as const }),
  fc.record({ kind: fc.constant('wait' as const), ms: fc.integer({ min: 0, max: 4000 }) }),
);

describe('a collection asked for when the page is quiet', () => {
  it('is asked only after quiet and enough work, and surely then', () => {
    fc.assert(
      fc.property(fc.array(step, { maxLength: 40 }), (steps) => {
        const clock = new SteppedClock();
        const asks: number[] = [];
        const quiet = new QuietCollection(() => asks.push(clock.at), clock);
        // What happened, to judge each ask by.
        const works: number[] = [];
        const active: number[] = [];
        const calls: { at: number; answered: () => void }[] = [];
        const judge = (): void => {
          const at = asks[asks.length - 1]!;
          for (const call of calls) expect(at - call.at).toBeGreaterThanOrEqual(CALL_RECENT_MS);
          expect(at - Math.max(-Infinity, ...active.filter((t) => t <= at))).toBeGreaterThanOrEqual(QUIET_MS);
          expect(workBetween(works, asks.length > 1 ? asks[asks.length - 2]! : -Infinity, at)).toBeGreaterThanOrEqual(
            WORK_MS_LEAST,
          );
        };
        const moveTo = (to: number): void => {
          const before = asks.length;
          clock.moveTo(to);
          expect(asks.length - before).toBeLessThanOrEqual(1);
          if (asks.length > before) judge();
        };
        for (const s of steps) {
          if (s.kind === 'wait') moveTo(clock.at + s.ms);
          else if (s.kind === 'call') calls.push({ at: clock.at, answered: quiet.noteCallBegun() });
          else if (s.kind === 'answer') {
            const [call] = calls.splice(s.which % Math.max(1, calls.length), 1);
            if (call) {
              active.push(clock.at);
              call.answered();
              call.answered();
            }
          } else if (s.kind === 'input') {
            active.push(clock.at);
            quiet.noteInput();
          } else
            for (let turn = 0; turn < s.turns; turn++) {
              moveTo(clock.at + s.gap);
              works.push(clock.at);
              active.push(clock.at);
              quiet.noteWork();
            }
        }
        // Every call answered, then a long quiet: any work enough for a collection has had it.
        for (const call of calls.splice(0)) {
          active.push(clock.at);
          call.answered();
        }
        moveTo(clock.at + 3 * QUIET_MS);
        expect(workBetween(works, asks.length > 0 ? asks[asks.length - 1]! : -Infinity, Infinity)).toBeLessThan(
          WORK_MS_LEAST,
        );
      }),
      { numRuns: 300, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
    );
  });
});

/** The work between two times: the short gaps between consecutive turns, the later turn within them. */
function workBetween(works: number[], from: number, to: number): number {
  let total = 0;
  for (let i = 1; i < works.length; i++) {
    const gap = works[i]! - works[i - 1]!;
    if (works[i]! > from && works[i]! <= to && gap < TURN_GAP_MOST_MS) total += gap;
  }
  return total;
}
