import { ObservableStore } from '../foundation/store';

/**
 * One chain of whole-file writes, in the order of the changes; a failed write does not stop the
 * next.
 */
export class SaveChain {
  private last: Promise<void> = Promise.resolve();

  then(write: () => Promise<void>, done: (error: unknown) => void): void {
    this.last = this.last.then(write).then(
      () => done(undefined),
      (error: unknown) => done(error ?? new Error('write failed')),
    );
  }

  /** Resolves once every write asked for so far has ended. */
  settled(): Promise<void> {
    return this.last;
  }
}

/**
 * A store kept in one file of the account's data folder: loaded once, edited only while loaded, and
 * paused for an account switch (`suspend` refuses edits and waits for the saves in progress; `reload`
 * empties it and reads the new account's file).
 */
export abstract class AccountFileStore extends ObservableStore {
  loaded = false;
  error: string | undefined;
  protected readonly saves = new SaveChain();
  private loading: Promise<void> | undefined;
  // A load started before a suspend or reload must not mark the store loaded afterwards.
  private generation = 0;

  /** Loads once; later calls share the first load. */
  load(): Promise<void> {
    const generation = this.generation;
    this.loading ??= this.read().then((apply) => {
      if (generation !== this.generation) return;
      apply();
      this.changed();
    });
    return this.loading;
  }

  /** Refuses edits from now on and waits for the saves in progress. */
  async suspend(): Promise<void> {
    this.generation += 1;
    this.loaded = false;
    this.loading = undefined;
    this.changed();
    await this.saves.settled();
  }

  /** Empty, then a fresh load (after an account switch). */
  reload(): Promise<void> {
    this.generation += 1;
    this.clear();
    this.error = undefined;
    this.loaded = false;
    this.loading = undefined;
    this.changed();
    return this.load();
  }

  /** Reads the file and answers how to take what was read, applied only if no switch came meanwhile. */
  protected abstract read(): Promise<() => void>;
  /** Forgets the content (the store's empty value). */
  protected abstract clear(): void;
}
