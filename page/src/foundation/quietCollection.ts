// The web engine collects its garbage when its heap has grown by enough since the last collection, never
// because the page has gone quiet: what a burst of work leaves behind after its last collection (the heads
// read at a start, quick find's learning, the chat's index, a question) is held for as long as the page
// stays idle. At 100,000 short calls the web process stayed at 1.3 GB after a start, where one collection
// brings it to 0.75 GB. The program's web process extension gives the page `norvuCollectGarbage()`, which
// asks for a full collection after the current task; the page asks once it has been quiet for a while after
// enough work. The collection holds the page up while it runs (about 0.35 s at 100,000 calls), hence quiet:
// no work and no input for `QUIET_MS`, and no call to the program begun within `CALL_RECENT_MS` still waiting
// for its answer (more work coming: in a cold start on a slow disk the page waits seconds for the calls'
// heads; a call that has waited longer is one that waits for the user or an event).

import { exposeHandle } from './pageHandles';

/** How long the page must have had neither work nor input before a collection is asked for. */
export const QUIET_MS = 2000;
/**
 * How much work earns a collection: a burst of turns of work, none more than `QUIET_MS` apart, counts for its
 * length (however busy the page was between turns, or however loaded the machine).
 */
export const WORK_MS_LEAST = 2000;
/** Gaps between two turns of work shorter than this count as work. */
export const TURN_GAP_MOST_MS = QUIET_MS;
/** How long a call to the program waiting for its answer holds collections back. */
export const CALL_RECENT_MS = 10_000;
const ASKED_KEPT = 20;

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
  /** When each call waiting for its answer began. */
  private readonly calls = new Set<{ at: number }>();
  /** When it last asked (the page's clock), the latest last: what the benchmarks report. */
  readonly asked: number[] = [];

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

  /** A call to the program begins: answers its end, which may be told more than once. */
  noteCallBegun(): () => void {
    const call = { at: this.clock.now() };
    this.calls.add(call);
    return () => {
      if (!this.calls.delete(call)) return;
      this.lastActive = Math.max(this.lastActive, this.clock.now());
    };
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
    const now = this.clock.now();
    const quietFor = now - this.lastActive;
    if (quietFor < QUIET_MS) {
      this.arm(QUIET_MS - quietFor);
      return;
    }
    for (const call of this.calls)
      if (now - call.at < CALL_RECENT_MS) {
        this.arm(QUIET_MS);
        return;
      }
    this.worked = 0;
    this.asked.push(this.clock.now());
    if (this.asked.length > ASKED_KEPT) this.asked.shift();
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
  exposeHandle('quietCollection', asked);
}

/** Notes a call to the program begun (the adapter tells each one): answers its end. */
export function noteCallBegun(): () => void {
  return quiet?.noteCallBegun() ?? noAnswer;
}
const noAnswer = (): void => undefined;

/** Notes a turn of work (the page's turn-taking tells each one). */
export function noteWork(): void {
  quiet?.noteWork();
}
