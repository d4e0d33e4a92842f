import { adapter } from './adapter';
import type { Adapter, Unsubscribe } from './adapterTypes';
import { ObservableStore } from './store';

// The main window owns product state; side windows show its snapshots and send
// their actions back, over three channels per window.

export type MirrorWindow = 'panel' | 'interview' | 'repo';

export function mirrorChannels(window: MirrorWindow) {
  return { state: `${window}-state`, command: `${window}-command`, hello: `${window}-hello` } as const;
}

type Channels = Pick<Adapter, 'broadcast' | 'listen'>;
type Subscribable = Pick<ObservableStore, 'subscribe'>;

/** What a side window's view reads: the same two members locally and remotely. */
export interface MirrorModel<S, A> extends Subscribable {
  readonly state: S;
  getVersion(): number;
  act(action: A): void;
}

export const SNAPSHOT_DELAY_MS = 80;

/** Coalesces send requests: one send per delay, built when it goes out. */
export function coalescingSender(send: () => void, delayMs = SNAPSHOT_DELAY_MS): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      send();
    }, delayMs);
  };
}

export interface ServeWindowOptions<S, A> {
  window: MirrorWindow;
  /** Every store the snapshot reads. */
  stores: Subscribable[];
  snapshot: () => S;
  /** Checks an action from the side window; actions that do not read are dropped. */
  readAction: (payload: unknown) => A | undefined;
  handle: (action: A) => void;
  /** Sends also on this period while `active` holds (state that notifies no store). */
  poll?: { everyMs: number; active: () => boolean };
  /** Told of every hello: the side window is starting over and must get everything. */
  onHello?: () => void;
  /**
   * Whether the side window is shown. A hidden window gets no snapshots, so a long call costs it
   * nothing; it says hello when it is shown again and is answered at once. A failed check counts as shown.
   */
  shown?: () => Promise<boolean>;
  channels?: Channels;
}

/** Serves one side window from the main page, for the page's life. */
export function serveWindow<S, A>(options: ServeWindowOptions<S, A>): { request: () => void } {
  const channels = options.channels ?? adapter;
  const names = mirrorChannels(options.window);
  // Only the side window reads its snapshots: the other pages are spared parsing them.
  const send = () => void channels.broadcast(names.state, options.snapshot(), options.window).catch(() => undefined);
  const { shown } = options;
  const request = coalescingSender(
    shown
      ? () =>
          void shown().then(
            (visible) => visible && send(),
            () => send(),
          )
      : send,
  );
  for (const store of options.stores) store.subscribe(request);
  if (options.poll) {
    const { everyMs, active } = options.poll;
    setInterval(() => {
      if (active()) request();
    }, everyMs);
  }
  channels.listen(names.command, (payload) => {
    const action = options.readAction(payload);
    if (action !== undefined) options.handle(action);
    // A snapshot follows every action, also when the handler changed nothing.
    request();
  });
  channels.listen(names.hello, () => {
    options.onHello?.();
    request();
  });
  return { request };
}

export const HELLO_REPEAT_MS = 250;

/** What a side page needs of its document: whether it is shown, and being told when that changes. */
export interface Visibility {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

export interface RemoteModelOptions<S> {
  window: MirrorWindow;
  initial: S;
  /**
   * Reads a snapshot from the main page over the one shown; snapshots that do not read are dropped,
   * and "resend" asks the main page for a fresh one (a hello).
   */
  readSnapshot: (payload: unknown, current: S) => S | 'resend' | undefined;
  /** Keep saying hello until the first snapshot (interview and repo windows). */
  repeatHello: boolean;
  channels?: Channels;
  /** The page's document: a window that is shown again says hello (the main page skips hidden ones). */
  visibility?: Visibility;
}

/** A side window's view of the main page's state. */
export class RemoteModel<S, A> extends ObservableStore implements MirrorModel<S, A> {
  state: S;
  private readonly channels: Channels;
  private readonly names: ReturnType<typeof mirrorChannels>;
  private helloTimer: ReturnType<typeof setInterval> | undefined;
  private readonly unlisten: Unsubscribe;
  private readonly visibility: Visibility | undefined;
  private readonly onVisibility = () => {
    if (this.visibility?.visibilityState === 'visible') this.hello();
  };

  constructor(options: RemoteModelOptions<S>) {
    super();
    this.state = options.initial;
    this.channels = options.channels ?? adapter;
    this.names = mirrorChannels(options.window);
    this.unlisten = this.channels.listen(this.names.state, (payload) => {
      const snapshot = options.readSnapshot(payload, this.state);
      if (snapshot === undefined) return;
      if (snapshot === 'resend') {
        this.hello();
        return;
      }
      this.stopHello();
      this.state = snapshot;
      this.changed();
    });
    this.hello();
    if (options.repeatHello) this.helloTimer = setInterval(() => this.hello(), HELLO_REPEAT_MS);
    this.visibility = options.visibility ?? (typeof document === 'undefined' ? undefined : document);
    this.visibility?.addEventListener('visibilitychange', this.onVisibility);
  }

  act(action: A): void {
    void this.channels.broadcast(this.names.command, action, 'main').catch(() => undefined);
  }

  dispose(): void {
    this.stopHello();
    this.unlisten();
    this.visibility?.removeEventListener('visibilitychange', this.onVisibility);
  }

  private hello(): void {
    void this.channels.broadcast(this.names.hello, {}, 'main').catch(() => undefined);
  }

  private stopHello(): void {
    if (this.helloTimer !== undefined) clearInterval(this.helloTimer);
    this.helloTimer = undefined;
  }
}

/** The same view inside the main page (the browser preview): built straight from the stores. */
export class LocalModel<S, A> extends ObservableStore implements MirrorModel<S, A> {
  state: S;
  private readonly unsubscribes: Unsubscribe[];
  private readonly pollTimer: ReturnType<typeof setInterval> | undefined;

  constructor(
    stores: Subscribable[],
    private readonly build: () => S,
    private readonly handle: (action: A) => void,
    poll?: { everyMs: number; active: () => boolean },
  ) {
    super();
    this.state = build();
    this.unsubscribes = stores.map((store) => store.subscribe(() => this.rebuild()));
    if (poll) {
      this.pollTimer = setInterval(() => {
        if (poll.active()) this.rebuild();
      }, poll.everyMs);
    }
  }

  act(action: A): void {
    this.handle(action);
  }

  dispose(): void {
    for (const unsubscribe of this.unsubscribes) unsubscribe();
    if (this.pollTimer !== undefined) clearInterval(this.pollTimer);
  }

  private rebuild(): void {
    this.state = this.build();
    this.changed();
  }
}
