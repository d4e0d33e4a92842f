type Listener = () => void;

/** The base of every page store: a version counter views re-render from. */
export class ObservableStore {
  private readonly listeners = new Set<Listener>();
  private version = 0;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getVersion = (): number => this.version;

  protected changed(): void {
    this.version += 1;
    // A listener added or removed while notifying must not change this pass.
    for (const listener of [...this.listeners]) listener();
  }
}

/** Raised while the program quits or installs an update; most input is ignored meanwhile. */
export class BusyState extends ObservableStore {
  active = false;

  set(on: boolean): void {
    if (on === this.active) return;
    this.active = on;
    this.changed();
  }
}

export const busyState = new BusyState();
