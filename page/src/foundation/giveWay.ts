// Long work in the page gives way to drawing and input between slices. The turn is taken through a
// message channel: a timer set from a timer is held back 4 ms by the browser after a few levels, which
// over thousands of slices adds seconds of doing nothing.
//
// The user's input comes first: from a key, a click or a turn of the wheel until the frame that shows
// its answer has been drawn (known once the next frame begins) and the timers then due have run, no slice
// of such work runs; and while the user has given input within the last second, the slices are shorter.
// A slice queued before the key came, or one that came round between the key and its frame, had held that
// frame up by its length: at 10,000 long calls, quick find's keys took about twice as long while the chat's
// index was being made.
//
// Work the user waits for, begun by their input (a search typed into the palette, reading on through calls),
// comes next: while any is under way, the background work that gives way here waits at its next turn, so
// that the awaited work has the page's time to itself rather than a share of turns among the chat's index,
// the summaries' reading, the head cache and quick find's learning (at 100,000 short calls right after a
// start, a rare word's search took 7-12 s for 2-3 s of reading).

import { noteWork } from './quietCollection';

/** The inputs whose answer the user waits to see. */
const USER_INPUTS = ['keydown', 'pointerdown', 'wheel'] as const;
/** How long a frame is waited for at most: a hidden window draws none. */
const FRAME_WAIT_MOST_MS = 100;
/** How long after an input the slices are at most `ACTIVE_SLICE_MS`. */
const ACTIVE_MS = 1000;
const ACTIVE_SLICE_MS = 4;

/** The user's last input and the frame that is to show it. */
class UserInput {
  private at = -Infinity;
  private frame: Promise<void> | undefined;

  /** Follows the window's inputs from now on (once). */
  watch(target: Window): void {
    const noted = (): void => this.noted();
    for (const type of USER_INPUTS) target.addEventListener(type, noted, { capture: true, passive: true });
  }

  noted(): void {
    this.at = performance.now();
    // Each input waits for the frame after the one that shows it: only then is that frame known to be drawn
    // and what it set going to have run. WebKit may run a timer set once the frame's callbacks are done ahead
    // of a message posted from them, so a turn taken right after those callbacks let a slice run before the
    // frame's own tasks (after every key at 100,000 calls, a slice of quick find's learning).
    const frame: Promise<void> = nextFrame()
      .then((drawn) => (drawn ? nextFrame() : false))
      .then(() => {
        if (this.frame === frame) this.frame = undefined;
      });
    this.frame = frame;
  }

  /** The frame an input is still waiting for, if any. */
  get awaitedFrame(): Promise<void> | undefined {
    return this.frame;
  }

  /** How long until the last input is no longer recent. */
  get quietIn(): number {
    return Math.max(0, this.at + ACTIVE_MS - performance.now());
  }

  get recent(): boolean {
    return performance.now() - this.at < ACTIVE_MS;
  }
}

/**
 * Resolves as the next frame is drawn (from its animation callbacks), or after `FRAME_WAIT_MOST_MS`:
 * whether it was drawn.
 */
function nextFrame(): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), FRAME_WAIT_MOST_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

const userInput = new UserInput();
if (typeof window !== 'undefined') userInput.watch(window);

/** The work the user waits for that is under way, and the background work waiting for it to end. */
class AwaitedWork {
  private underWay = 0;
  private readonly waiting: (() => void)[] = [];

  /** Notes a piece of awaited work begun: answers its end, which may be called more than once. */
  begin(): () => void {
    this.underWay += 1;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.underWay -= 1;
      if (this.underWay === 0) for (const resume of this.waiting.splice(0)) resume();
    };
  }

  /** Resolves once no awaited work is under way. */
  async done(): Promise<void> {
    while (this.underWay > 0) await new Promise<void>((resume) => this.waiting.push(resume));
  }

  get busy(): boolean {
    return this.underWay > 0;
  }
}

const awaitedWork = new AwaitedWork();

/**
 * Notes that work the user waits for is under way (a typed search reading on): background work that gives
 * way through this module waits until it ends. Answers its end; the work takes its own turns with
 * `awaitedSlices`, which do not wait for it.
 */
export function beginAwaitedWork(): () => void {
  return awaitedWork.begin();
}

/**
 * How long a message turn waits for its message at most: work that gives way waits for good if it is lost.
 * Once in a cold start at 100,000 calls the chat's index stopped for good between two of the files it
 * writes, giving way between them, with nothing else left to run in the page or the program.
 */
const MESSAGE_WAIT_MOST_MS = 1000;

/** Resolves in a later task of the page: a message's, taken after whatever was already waiting. */
export function messageTurn(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const done = (): void => {
      clearTimeout(timer);
      channel.port1.close();
      resolve();
    };
    // Should the message be lost, a timer's turn does as well.
    const timer = setTimeout(done, MESSAGE_WAIT_MOST_MS);
    channel.port1.onmessage = done;
    channel.port2.postMessage(undefined);
  });
}

/** The window's own messages' turns waiting, the oldest first. */
const windowTurns: (() => void)[] = [];
const WINDOW_TURN = 'norvu:turn';
let windowTurnsHeard = false;

/**
 * Resolves in a later task of the page, as `messageTurn`, through a message the window posts to itself: a
 * message channel's message goes through WebKit's network process and back, and the page waits idle for it.
 * Taken for each of the reading's pieces (about 300 at 100,000 short calls), that wait left the page idle for
 * a quarter of a cold start's reading while answers waited to be parsed. Should a message be lost, a timer's
 * turn does as well, as for `messageTurn`; a message that comes after all then ends the next turn waiting,
 * which only takes that turn sooner.
 */
function windowTurn(): Promise<void> {
  if (!windowTurnsHeard) {
    windowTurnsHeard = true;
    window.addEventListener('message', (event) => {
      if (event.data === WINDOW_TURN) windowTurns.shift()?.();
    });
  }
  return new Promise((resolve) => {
    const done = (): void => {
      clearTimeout(timer);
      const at = windowTurns.indexOf(done);
      if (at >= 0) windowTurns.splice(at, 1);
      resolve();
    };
    const timer = setTimeout(done, MESSAGE_WAIT_MOST_MS);
    windowTurns.push(done);
    window.postMessage(WINDOW_TURN, '*');
  });
}

/** Resolves in a timer turn of the page's own, once the timers already due have run. */
function timerTurn(): Promise<void> {
  return messageTurn().then(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}

/**
 * Resolves in a later task of the page, once whatever is waiting (input, a redraw) has run; and after an
 * input, once the frame that shows it is drawn and what that frame set going (its timers, its messages) has
 * run.
 */
export function giveWay(): Promise<void> {
  return giveWayAfter(messageTurn);
}

/**
 * Gives way after `turn` to an input waiting for its frame and, for background work, to work the user waits
 * for, until neither is left.
 */
async function giveWayAfter(turn: () => Promise<void>, background = true): Promise<void> {
  noteWork();
  await turn();
  for (;;) {
    for (let frame = userInput.awaitedFrame; frame; frame = userInput.awaitedFrame) {
      await frame;
      await timerTurn();
    }
    if (!background || !awaitedWork.busy) return;
    await awaitedWork.done();
    // The page may have had input meanwhile.
    await turn();
  }
}

/** Runs a piece of background work that is cheap to begin but whose answer lands later (a file read). */
export type Paced = <T>(work: () => Promise<T>) => Promise<T>;

/** How long a paced read waits for the user to stop at most; past that the reads go on one at a time. */
export const READ_HOLD_MOST_MS = 2000;

/**
 * Paces background reads for the user: while the user is giving input (`ACTIVE_MS` since the last), none
 * begins, so that no answer lands before the frame that shows a key: at 10,000 long calls the chat index's
 * reads, eight begun together, held a key's frame up by 20–80 ms, and even one at a time one answer landed
 * before nearly every key's frame. Input that goes on for longer than `READ_HOLD_MOST_MS` lets them go on
 * one at a time, never while an input waits for its frame.
 */
export function pacedForInput(): Paced {
  let under = 0;
  const waiting: (() => void)[] = [];
  const wake = (): void => {
    for (const resume of waiting.splice(0)) resume();
  };
  return async (work) => {
    const asked = performance.now();
    for (;;) {
      for (let frame = userInput.awaitedFrame; frame; frame = userInput.awaitedFrame) await frame;
      // An answer landing meanwhile would be handled in the awaited work's time.
      if (awaitedWork.busy) {
        await awaitedWork.done();
        continue;
      }
      if (!userInput.recent) break;
      const held = performance.now() - asked;
      if (held >= READ_HOLD_MOST_MS && under === 0) break;
      // Looked at again when the user is quiet, when the hold is over, or when a read under way answers.
      const wait =
        held >= READ_HOLD_MOST_MS ? userInput.quietIn : Math.min(userInput.quietIn, READ_HOLD_MOST_MS - held);
      await new Promise<void>((resume) => {
        waiting.push(resume);
        setTimeout(wake, wait);
      });
    }
    under += 1;
    try {
      return await work();
    } finally {
      under -= 1;
      wake();
    }
  };
}

/**
 * Slices for work the user waits for (`beginAwaitedWork`): `turn()` gives way to input and drawing only, in a
 * turn of the page's own (a message the window posts itself, not one through another process), and
 * `budget()` how long the next slice may run: `budgetMs`, at most `ACTIVE_SLICE_MS` twice over while the user
 * is giving input, so that a key typed meanwhile waits little.
 */
export function awaitedSlices(budgetMs: number): { turn: () => Promise<void>; budget: () => number } {
  return {
    turn: () => giveWayAfter(windowTurn, false),
    budget: () => (userInput.recent ? Math.min(budgetMs, 2 * ACTIVE_SLICE_MS) : budgetMs),
  };
}

/**
 * A slicer for a loop of small steps: `await slice()` after each step gives way once `budgetMs` of work
 * (at most `ACTIVE_SLICE_MS` while the user is giving input) has run since the last turn, or at once when an
 * input waits for its frame or work the user waits for is under way, and otherwise goes on at once.
 */
export function workSlices(budgetMs = 8): () => Promise<void> {
  let since = performance.now();
  return async () => {
    const budget = userInput.recent ? Math.min(budgetMs, ACTIVE_SLICE_MS) : budgetMs;
    // A step that went on from a read's answer may run after an input, or after awaited work began: it is
    // the last before the frame, or before that work.
    if (!userInput.awaitedFrame && !awaitedWork.busy && performance.now() - since < budget) return;
    await giveWay();
    since = performance.now();
  };
}

/**
 * Resolves in a timer turn of the page's own, once the timers already due have run (a drawing's, input's, a
 * heartbeat). A message's task is no such turn: while the program's answers keep arriving, WebKit runs those
 * tasks ahead of due timers. The timer is set from a message's task (the window's own, `windowTurn`), so that
 * a chain of these turns is not held back 4 ms a turn, as a chain of timers each set from the one before is.
 */
export function afterDueTimers(): Promise<void> {
  return giveWayAfter(windowTurn).then(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}

/** Runs work in a turn of the page's own. */
export type Turns = <T>(work: () => T) => Promise<T>;

/**
 * Work done one piece at a time, each in a turn of its own taken once the piece before it is done and the
 * timers then due have run: with only one piece ever waiting, no two pieces run back to back ahead of a
 * timer that fell due during the first.
 */
export function oneTurnEach(): Turns {
  let last: Promise<unknown> = Promise.resolve();
  return <T>(work: () => T): Promise<T> => {
    const done = last.then(afterDueTimers).then(work);
    last = done.catch(() => undefined);
    return done;
  };
}

/**
 * The page's one queue of such pieces, for the large work that arrives in bursts: the answers' parses and
 * the reading of the heads they hold share it.
 */
export const pageTurns: Turns = oneTurnEach();
