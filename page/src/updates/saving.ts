// Putting the user's pending work on disk before the program ends, within a time limit.
export const SAVE_LIMIT_MS = 15_000;
export const SAVE_TOO_LONG = 'Saving took too long.';

/**
 * The step's result, or a failure once it has not settled within the limit. The step is not
 * cancelled: it may still finish, unobserved.
 */
export function withSaveTimeout<T>(step: () => Promise<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(SAVE_TOO_LONG)), SAVE_LIMIT_MS);
    let work: Promise<T>;
    try {
      work = step();
    } catch (error) {
      work = Promise.reject(error);
    }
    work.then(resolve, reject).finally(() => clearTimeout(timer));
  });
}

/** The four savers of edits that wait in memory, in the order their failures are reported. */
export interface EditSavers {
  /** Meeting note drafts. */
  drafts: { flush(): Promise<void> };
  /** Answer cards. */
  cards: { flush(): Promise<void> };
  /** Call edits. */
  calls: { flushEdits(): Promise<void> };
  /** Interview sessions. */
  sessions: { flush(): Promise<void> };
}

/** Starts all four flushes at once, waits for every one, and fails with the first failure in order. */
export async function flushAllEdits(savers: EditSavers): Promise<void> {
  const results = await Promise.allSettled([
    Promise.resolve().then(() => savers.drafts.flush()),
    Promise.resolve().then(() => savers.cards.flush()),
    Promise.resolve().then(() => savers.calls.flushEdits()),
    Promise.resolve().then(() => savers.sessions.flush()),
  ]);
  const failed = results.find((result) => result.status === 'rejected');
  if (failed) throw failed.reason;
}
