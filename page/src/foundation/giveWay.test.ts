import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  afterDueTimers,
  awaitedSlices,
  beginAwaitedWork,
  giveWay,
  messageTurn,
  oneTurnEach,
  pacedForInput,
  READ_HOLD_MOST_MS,
  workSlices,
} from './giveWay';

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

  it('holds background work back while work the user waits for is under way, and lets it go on once all of it ends', async () => {
    heldFrames();
    const endFirst = beginAwaitedWork();
    const endSecond = beginAwaitedWork();
    try {
      const pace = pacedForInput();
      let readsBegun = 0;
      const read = pace(async () => void (readsBegun += 1));
      const slice = workSlices(0);
      const held = [giveWay(), afterDueTimers(), slice()];
      for (const turn of held) expect(await settlesSoon(turn)).toBe(false);
      expect(readsBegun).toBe(0);
      // The awaited work's own turns are not held.
      expect(await settlesSoon(awaitedSlices(32).turn())).toBe(true);
      endFirst();
      // Ending one piece twice does not end the other.
      endFirst();
      expect(await settlesSoon(Promise.all(held).then(() => undefined))).toBe(false);
      endSecond();
      expect(await settlesSoon(Promise.all([...held, read]).then(() => undefined))).toBe(true);
      expect(readsBegun).toBe(1);
    } finally {
      // A failure leaves no awaited work behind for the tests after it.
      endFirst();
      endSecond();
    }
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

  it("goes on when a turn's message is lost", async () => {
    heldFrames();
    // A channel whose messages never arrive.
    vi.stubGlobal(
      'MessageChannel',
      class {
        port1 = { onmessage: null, close: () => undefined };
        port2 = { postMessage: () => undefined };
      },
    );
    let settled = false;
    void giveWay().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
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

  describe('background reads paced for the user', () => {
    /** Reads that answer when the test says so, counting those under way. */
    function heldReads() {
      const answers: (() => void)[] = [];
      let begun = 0;
      return {
        read: () =>
          new Promise<void>((resolve) => {
            begun += 1;
            answers.push(resolve);
          }),
        begun: () => begun,
        answerAll: () => {
          for (const answer of answers.splice(0)) answer();
        },
      };
    }

    it('begins all at once with no input', async () => {
      heldFrames();
      const pace = pacedForInput();
      const reads = heldReads();
      const done = Promise.all([1, 2, 3].map(() => pace(reads.read)));
      await settlesSoon(Promise.resolve());
      expect(reads.begun()).toBe(3);
      reads.answerAll();
      expect(await settlesSoon(done.then(() => undefined))).toBe(true);
    });

    /** The frame that shows a key, and the one after it. */
    async function drawn(frames: { draw: () => void }): Promise<void> {
      frames.draw();
      await settlesSoon(Promise.resolve());
      frames.draw();
      await settlesSoon(Promise.resolve());
    }
    /** A key, and its frames. */
    async function typed(frames: { draw: () => void }): Promise<void> {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
      await drawn(frames);
    }
    /** Time passing, the timers then due run. */
    async function after(ms: number): Promise<void> {
      clock += ms;
      vi.advanceTimersByTime(ms);
      await settlesSoon(Promise.resolve());
    }

    it('begins none while the user types, and all together once the user is quiet', async () => {
      const frames = heldFrames();
      const pace = pacedForInput();
      const reads = heldReads();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
      const done = Promise.all([1, 2, 3].map(() => pace(reads.read))).then(() => undefined);
      await settlesSoon(Promise.resolve());
      expect(reads.begun()).toBe(0);
      // The key's frames drawn, another key half a second later: still none.
      await drawn(frames);
      expect(reads.begun()).toBe(0);
      await after(500);
      await typed(frames);
      await after(900);
      expect(reads.begun()).toBe(0);
      // A second after the last key.
      await after(100);
      expect(reads.begun()).toBe(3);
      reads.answerAll();
      expect(await settlesSoon(done)).toBe(true);
    });

    it('goes on one at a time, between the frames, while the user goes on past the hold', async () => {
      const frames = heldFrames();
      const pace = pacedForInput();
      const reads = heldReads();
      await typed(frames);
      const done = Promise.all([1, 2, 3].map(() => pace(reads.read))).then(() => undefined);
      for (let ms = 0; ms < READ_HOLD_MOST_MS - 500; ms += 500) {
        await after(500);
        await typed(frames);
      }
      expect(reads.begun()).toBe(0);
      await after(500);
      expect(reads.begun()).toBe(1);
      // A key comes before the read answers: the next waits for the key's frames.
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'd' }));
      reads.answerAll();
      await settlesSoon(Promise.resolve());
      expect(reads.begun()).toBe(1);
      await drawn(frames);
      expect(reads.begun()).toBe(2);
      reads.answerAll();
      await settlesSoon(Promise.resolve());
      expect(reads.begun()).toBe(3);
      reads.answerAll();
      expect(await settlesSoon(done)).toBe(true);
    });
  });
});

describe("the page's turns for large pieces of work", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('goes on when one of its own messages is lost, and so does every piece after it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // The first message is lost; the others arrive in a task of their own.
    let posted = 0;
    vi.spyOn(window, 'postMessage').mockImplementation((message: unknown) => {
      if (posted++ !== 0) setTimeout(() => window.dispatchEvent(new MessageEvent('message', { data: message })), 0);
    });
    const turns = oneTurnEach();
    let done: string[] | undefined;
    void Promise.all([turns(() => 'a'), turns(() => 'b'), turns(() => 'c')]).then((ran) => (done = ran));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBeUndefined();
    for (let turn = 0; turn < 20 && !done; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(done).toEqual(['a', 'b', 'c']);
  });

  it('takes its turns without a message channel, whose messages go through another process and back', async () => {
    vi.stubGlobal(
      'MessageChannel',
      class {
        constructor() {
          throw new Error('a message channel was used');
        }
      },
    );
    const turns = oneTurnEach();
    expect(await Promise.all([turns(() => 'a'), turns(() => 'b')])).toEqual(['a', 'b']);
  });

  it('runs each piece after the timers due when the piece before it ended', async () => {
    const turns = oneTurnEach();
    const ran: string[] = [];
    setTimeout(() => ran.push('a timer due before'), 0);
    await Promise.all([
      turns(() => {
        ran.push('first');
        setTimeout(() => ran.push('a timer the first set'), 0);
      }),
      turns(() => ran.push('second')),
    ]);
    expect(ran).toEqual(['a timer due before', 'first', 'a timer the first set', 'second']);
  });
});
