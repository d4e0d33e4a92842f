// Running many file reads side by side without flooding the page or the program: a fixed number of workers,
// and a gate on how much is asked for at once.

/** How many call files are read at once: enough to keep the reads flowing, few enough to keep the page answering. */
export const PARALLEL_READS = 8;

/** Runs `task(0 … count − 1)` with at most `width` running at once. */
export async function inParallel(count: number, width: number, task: (index: number) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async (): Promise<void> => {
    while (next < count) {
      const index = next;
      next += 1;
      await task(index);
    }
  };
  await inWorkers(Math.min(width, count), worker);
}

/** Runs `worker` `width` times side by side, each taking its work from a shared source until none is left. */
export async function inWorkers(width: number, worker: () => Promise<void>): Promise<void> {
  await Promise.all(Array.from({ length: width }, worker));
}

/**
 * Lets pieces of work start while the weight under way stays within `most` (as it is when a piece asks);
 * one piece always may.
 */
export function weightGate(most: number | (() => number)): {
  enter: (weight: number) => Promise<void>;
  leave: (weight: number) => void;
} {
  let under = 0;
  const waiting: (() => void)[] = [];
  return {
    async enter(weight) {
      while (under > 0 && under + weight > (typeof most === 'number' ? most : most()))
        await new Promise<void>((resume) => waiting.push(resume));
      under += weight;
    },
    leave(weight) {
      under -= weight;
      for (const resume of waiting.splice(0)) resume();
    },
  };
}
