// The web engine collects its garbage when its heap has grown by enough since the last collection, never
// because the page has gone quiet: what a burst of work leaves behind after its last collection (the heads
// read at a start, quick find's learning, the chat's index, a question) is held for as long as the page
// stays idle. At 100,000 short calls the web process stayed at 1.3 GB after a start, where one collection
// brings it to 0.75 GB. The program's web process extension gives the page `norvuCollectGarbage()`, which
// asks for a full collection after the current task; the page asks once it has been quiet for a while after
// enough work. The collection holds the page up while it runs (about 0.35 s at 100,000 calls), hence quiet:
// no work and no input for `QUIET_MS`.

/** How long the page must have had neither work nor input before a collection is asked for. */
export const QUIET_MS = 2000;
/** How much work (time spent in slices of work) earns a collection: a short search or a key earns none. */
export const WORK_MS_LEAST = 2000;
/** Gaps between two turns of work longer than this are not counted as work. */
export const TURN_GAP_MOST_MS = 100;

export interface QuietClock {
  now(): number;
  setTimer(run: () => void, ms: number): void;
}

/**
 * When to ask for a collection: told of each turn of work (`noteWork`) and each input (`noteInput`), it asks
 * (`collect`) once neither has come for `QUIET_MS` after at least `WORK_MS_LEAST` of work since it last asked.
 */
export class QuietCollection {
  private worked = 0;
  private lastWork = -Infinity;
  private lastActive = -Infinity;
  private timerSet = false;

  constructor(
    private readonly collect: () => void,
    private readonly clock: QuietClock,
  ) {}

  /** A turn of work was taken: the time since the turn before counts as work when it was short. */
  noteWork(): void {
    const now = this.clock.now();
    const gap = now - this.lastWork;
    if (gap < TURN_GAP_MOST_MS) this.worked += gap;
    this.lastWork = now;
    this.lastActive = now;
    this.arm(QUIET_MS);
  }

  /** The user gave input: no collection holds up its answer. */
  noteInput(): void {
    this.lastActive = this.clock.now();
  }

  private arm(ms: number): void {
    if (this.timerSet || this.worked < WORK_MS_LEAST) return;
    this.timerSet = true;
    this.clock.setTimer(() => this.check(), ms);
  }

  private check(): void {
    this.timerSet = false;
    const quietFor = this.clock.now() - this.lastActive;
    if (quietFor < QUIET_MS) {
      this.arm(QUIET_MS - quietFor);
      return;
    }
    this.worked = 0;
    this.collect();
  }
}

type WithCollection = { norvuCollectGarbage?: () => boolean };

let quiet: QuietCollection | undefined;

/**
 * From now on asks for a collection whenever the page goes quiet after enough work, where the web process
 * offers it (the program's pages; not the preview in a browser).
 */
export function collectWhenQuiet(target: Window): void {
  const collect = (target as unknown as WithCollection).norvuCollectGarbage;
  if (quiet || typeof collect !== 'function') return;
  const asked = new QuietCollection(() => collect(), {
    now: () => performance.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
  });
  for (const type of ['keydown', 'pointerdown', 'wheel'] as const)
    target.addEventListener(type, () => asked.noteInput(), { capture: true, passive: true });
  quiet = asked;
}

/** Notes a turn of work (the page's turn-taking tells each one). */
export function noteWork(): void {
  quiet?.noteWork();
}
