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

async function giveWayAfter(turn: () => Promise<void>): Promise<void> {
  await turn();
  for (let frame = userInput.awaitedFrame; frame; frame = userInput.awaitedFrame) {
    await frame;
    await timerTurn();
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
 * A slicer for a loop of small steps: `await slice()` after each step gives way once `budgetMs` of work
 * (at most `ACTIVE_SLICE_MS` while the user is giving input) has run since the last turn, or at once when an
 * input waits for its frame, and otherwise goes on at once.
 */
export function workSlices(budgetMs = 8): () => Promise<void> {
  let since = performance.now();
  return async () => {
    const budget = userInput.recent ? Math.min(budgetMs, ACTIVE_SLICE_MS) : budgetMs;
    // A step that went on from a read's answer may run after an input: it is the last before the frame.
    if (!userInput.awaitedFrame && performance.now() - since < budget) return;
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
