// The live level meters of the permissions step: each source asks for its level again 500 ms after
// its last answer, never two questions of one source at once, and never while the window is hidden.
// The check outlives its step, so that the last step can say whether both sources were heard.
import type { AudioSource } from '../../foundation/records';
import { errorText } from '../../foundation/errorText';
import { ObservableStore } from '../../foundation/store';

export const SOUNDCHECK_PAUSE_MS = 500;

export interface SourceLevel {
  /** 0..1 after the first answer. */
  level: number | undefined;
  /** Why the last question failed; cleared by an answer. */
  error: string | undefined;
  /** Whether any answer was above zero: the source was heard. */
  heard: boolean;
}

export interface VisibleDocument {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

const SOURCES: readonly AudioSource[] = ['microphone', 'loopback'];

export class SoundCheck extends ObservableStore {
  readonly sources: Record<AudioSource, SourceLevel> = {
    microphone: { level: undefined, error: undefined, heard: false },
    loopback: { level: undefined, error: undefined, heard: false },
  };
  private running = false;
  /** Bumped by every start and stop: a loop of an earlier run ends at its next look. */
  private generation = 0;
  /** Each source's loop, so that a new run waits for the old one's question to come back. */
  private readonly loops: Partial<Record<AudioSource, Promise<void>>> = {};
  private wakeUps: (() => void)[] = [];
  private readonly pauses = new Set<() => void>();

  constructor(
    private readonly probe: (source: AudioSource) => Promise<number>,
    private readonly doc: VisibleDocument = document,
  ) {
    super();
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    const generation = ++this.generation;
    this.doc.addEventListener('visibilitychange', this.onVisibility);
    for (const source of SOURCES) {
      const previous = this.loops[source] ?? Promise.resolve();
      this.loops[source] = previous.then(() => this.loop(source, generation));
    }
  }

  stop(): void {
    this.running = false;
    this.generation += 1;
    this.doc.removeEventListener('visibilitychange', this.onVisibility);
    this.wake();
    for (const endPause of [...this.pauses]) endPause();
  }

  private readonly onVisibility = () => {
    if (this.doc.visibilityState === 'visible') this.wake();
  };

  private wake(): void {
    const waiting = this.wakeUps;
    this.wakeUps = [];
    for (const resume of waiting) resume();
  }

  /** Resolves once the window is visible (or the check stopped). */
  private visible(): Promise<void> {
    if (this.doc.visibilityState === 'visible' || !this.running) return Promise.resolve();
    return new Promise((resolve) => this.wakeUps.push(resolve));
  }

  /** The pause between questions, cut short by a stop so that a restart need not wait it out. */
  private pause(): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.pauses.delete(done);
        resolve();
      };
      const timer = setTimeout(done, SOUNDCHECK_PAUSE_MS);
      this.pauses.add(done);
    });
  }

  private async loop(source: AudioSource, generation: number): Promise<void> {
    const current = () => this.generation === generation;
    while (current()) {
      await this.visible();
      if (!current()) return;
      try {
        const level = await this.probe(source);
        if (!current()) return;
        this.sources[source] = { level, error: undefined, heard: this.sources[source].heard || level > 0 };
      } catch (failure) {
        if (!current()) return;
        this.sources[source] = { ...this.sources[source], error: errorText(failure) };
      }
      this.changed();
      await this.pause();
    }
  }
}

/** Why a source's check did not pass, or undefined when it was heard. */
function notPassedReason(state: SourceLevel): string | undefined {
  if (state.heard) return undefined;
  if (state.level !== undefined) return 'it heard no sound';
  if (state.error !== undefined) return `it could not start (${state.error})`;
  return 'it did not run';
}

const SOURCE_NAMES: Record<AudioSource, string> = { microphone: 'microphone', loopback: 'system audio' };

/** What the last step says of a check that did not pass, one line per source; empty when both passed. */
export function soundcheckShortfalls(sources: Record<AudioSource, SourceLevel>): string[] {
  return SOURCES.flatMap((source) => {
    const reason = notPassedReason(sources[source]);
    return reason === undefined ? [] : [`The ${SOURCE_NAMES[source]} check did not pass: ${reason}.`];
  });
}
