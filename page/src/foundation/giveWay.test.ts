import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { giveWay, messageTurn, workSlices } from './giveWay';

/** The window's frames, drawn when the test says so. */
function heldFrames() {
  const callbacks: FrameRequestCallback[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => callbacks.push(callback));
  return {
    draw: () => {
      for (const callback of callbacks.splice(0)) callback(performance.now());
    },
  };
}

/** Whether the promise settled within a few turns of the page, the timers due now run (no frame drawn). */
async function settlesSoon(promise: Promise<void>): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  for (let turn = 0; turn < 10 && !settled; turn += 1) {
    await messageTurn();
    vi.advanceTimersByTime(0);
  }
  return settled;
}

const inputs: [string, () => Event][] = [
  ['a key', () => new KeyboardEvent('keydown', { key: 'd' })],
  ['a click', () => new Event('pointerdown')],
  ['a turn of the wheel', () => new WheelEvent('wheel', { deltaY: 40 })],
];

describe('giving way to the user', () => {
  let clock = 0;
  beforeEach(() => {
    // Each test starts well past the inputs of the one before.
    clock += 60_000;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each(inputs)('runs no more work after %s until its frame is drawn and the next one begins', async (_, input) => {
    const frames = heldFrames();
    // One turn taken before the input came, one after it.
    const takenBefore = giveWay();
    window.dispatchEvent(input());
    const takenAfter = giveWay();
    expect(await settlesSoon(takenBefore)).toBe(false);
    expect(await settlesSoon(takenAfter)).toBe(false);
    // The frame that shows the input begins: what it sets going (a message posted from it, its painting) may
    // still wait behind a timer the work would set, so the work waits for the next frame.
    frames.draw();
    const taken = Promise.all([takenBefore, takenAfter]).then(() => undefined);
    expect(await settlesSoon(taken)).toBe(false);
    frames.draw();
    expect(await settlesSoon(taken)).toBe(true);
    // The frame drawn, the work goes on with no frame between its turns.
    expect(await settlesSoon(giveWay())).toBe(true);
  });

  it('gives way at once with no input waiting', async () => {
    heldFrames();
    expect(await settlesSoon(giveWay())).toBe(true);
  });

  it('goes on without the frame when the window draws none (hidden)', async () => {
    heldFrames();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
    const turn = giveWay();
    expect(await settlesSoon(turn)).toBe(false);
    vi.advanceTimersByTime(100);
    expect(await settlesSoon(turn)).toBe(true);
  });

  it('slices the work shorter while the user gives input', async () => {
    heldFrames().draw();
    const steps = async (): Promise<number> => {
      const slice = workSlices(8);
      let turns = 0;
      for (let step = 0; step < 16; step += 1) {
        clock += 1;
        let goneOn = false;
        const next = slice().then(() => {
          goneOn = true;
        });
        for (let tick = 0; tick < 3; tick += 1) await Promise.resolve();
        if (!goneOn) turns += 1;
        await settlesSoon(next);
      }
      return turns;
    };
    // 16 steps of 1 ms: a turn each 8 ms, but each 4 ms within a second of an input.
    expect(await steps()).toBe(2);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
    const turn = giveWay();
    vi.advanceTimersByTime(100);
    await settlesSoon(turn);
    expect(await steps()).toBe(4);
  });

  it('ends a slice at its next step when an input came in between (a step gone on from a read)', async () => {
    const frames = heldFrames();
    const slice = workSlices(8);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
    const next = slice();
    expect(await settlesSoon(next)).toBe(false);
    frames.draw();
    expect(await settlesSoon(next)).toBe(false);
    frames.draw();
    expect(await settlesSoon(next)).toBe(true);
  });
});
