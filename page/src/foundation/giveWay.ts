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
