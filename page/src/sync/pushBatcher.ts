// Packs push items into requests within the push limits, in the order they are built.
import type { PushItem } from './syncChanges';
import { syncLimits } from './syncLimits';

export class PushBatcher {
  private batch: PushItem[] = [];
  private bytes = 0;

  /**
   * Adds an item; answers the open batch, to be sent now, when the item does not fit beside it
   * (the item then starts the next batch). An item over pushBytes on its own still goes alone.
   */
  add(item: PushItem): PushItem[] | undefined {
    const full =
      this.batch.length > 0 &&
      (this.batch.length >= syncLimits.changesPerPush || this.bytes + item.bytes > syncLimits.pushBytes);
    const ready = full ? this.take() : undefined;
    this.batch.push(item);
    this.bytes += item.bytes;
    return ready;
  }

  /** The last, partly filled batch, or nothing when it is empty. */
  take(): PushItem[] | undefined {
    if (this.batch.length === 0) return undefined;
    const batch = this.batch;
    this.batch = [];
    this.bytes = 0;
    return batch;
  }
}
