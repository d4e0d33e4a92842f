// Lets the backup move the data folder's items between accounts without a store writing into the
// middle of it: while held, every change a store asks for waits, and lands afterwards where the
// release says (in place, or with the item it belongs to).
import type { Adapter } from './adapterTypes';

type Changes = Pick<Adapter, 'writeText' | 'writeBase64' | 'trash' | 'move'>;
/** Where a held change goes: a path, or nothing to drop it. */
export type Redirect = (path: string) => string | undefined;

const inPlace: Redirect = (path) => path;

export class WriteHold {
  private readonly inFlight = new Set<Promise<unknown>>();
  private gate: Promise<Redirect> | undefined;
  private open: ((redirect: Redirect) => void) | undefined;

  get held(): boolean {
    return this.gate !== undefined;
  }

  /** The same file members; their changes pass this hold. Reads never wait. */
  wrap<T extends Changes>(files: T): T {
    const wrapped = Object.create(files) as T;
    wrapped.writeText = (path, text) => this.pass([path], ([to]) => files.writeText(to as string, text), undefined);
    wrapped.writeBase64 = (path, data) => this.pass([path], ([to]) => files.writeBase64(to as string, data), undefined);
    wrapped.trash = (path) => this.pass([path], ([to]) => files.trash(to as string), undefined);
    wrapped.move = (from, to) => this.pass([from, to], ([a, b]) => files.move(a as string, b as string), false);
    return wrapped;
  }

  /** Holds every later change, once the changes already on their way are done. */
  async hold(): Promise<void> {
    if (!this.gate) this.gate = new Promise<Redirect>((resolve) => (this.open = resolve));
    await Promise.allSettled([...this.inFlight]);
  }

  /** Lets the held changes go, each to where `redirect` sends its paths. */
  release(redirect: Redirect = inPlace): void {
    const open = this.open;
    this.gate = undefined;
    this.open = undefined;
    open?.(redirect);
  }

  private async pass<R>(paths: string[], change: (paths: string[]) => Promise<R>, dropped: R): Promise<R> {
    let targets: (string | undefined)[] = paths;
    while (this.gate) {
      const redirect = await this.gate;
      targets = targets.map((path) => (path === undefined ? undefined : redirect(path)));
    }
    if (targets.some((path) => path === undefined)) return dropped;
    const task = change(targets as string[]);
    this.inFlight.add(task);
    try {
      return await task;
    } finally {
      this.inFlight.delete(task);
    }
  }
}

/** The main window's one hold, over the files of every store that writes the account's data. */
export const pageWriteHold = new WriteHold();
