// Long work in the page gives way to drawing and input between slices. The turn is taken through a
// message channel: a timer set from a timer is held back 4 ms by the browser after a few levels, which
// over thousands of slices adds seconds of doing nothing.

/** Resolves in a later task of the page, once whatever is waiting (input, a redraw) has run. */
export function giveWay(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(undefined);
  });
}

/**
 * A slicer for a loop of small steps: `await slice()` after each step gives way once `budgetMs` of work
 * has run since the last turn, and otherwise goes on at once.
 */
export function workSlices(budgetMs = 8): () => Promise<void> {
  let since = performance.now();
  return async () => {
    if (performance.now() - since < budgetMs) return;
    await giveWay();
    since = performance.now();
  };
}

/**
 * Resolves in a timer turn of the page's own, once the timers already due have run (a drawing's, input's, a
 * heartbeat). A message channel's task is no such turn: while the program's answers keep arriving, WebKit
 * runs those tasks ahead of due timers. The timer is set from a message's task, so that a chain of these
 * turns is not held back 4 ms a turn, as a chain of timers each set from the one before is.
 */
export function afterDueTimers(): Promise<void> {
  return giveWay().then(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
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
