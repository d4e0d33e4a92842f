// The live level meters of the permissions step: each source asks for its level again 500 ms after
// its last answer, never two questions of one source at once, and never while the window is hidden.
import type { AudioSource } from '../../foundation/records';
import { errorText } from '../../foundation/errorText';
import { ObservableStore } from '../../foundation/store';

export const SOUNDCHECK_PAUSE_MS = 500;

export interface SourceLevel {
  /** 0..1 after the first answer. */
  level: number | undefined;
  error: string | undefined;
}

export interface VisibleDocument {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

export class SoundCheck extends ObservableStore {
  readonly sources: Record<AudioSource, SourceLevel> = {
    microphone: { level: undefined, error: undefined },
    loopback: { level: undefined, error: undefined },
  };
  private running = false;
  private wakeUps: (() => void)[] = [];

  constructor(
    private readonly probe: (source: AudioSource) => Promise<number>,
    private readonly doc: VisibleDocument = document,
  ) {
    super();
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.doc.addEventListener('visibilitychange', this.onVisibility);
    void this.loop('microphone');
    void this.loop('loopback');
  }

  stop(): void {
    this.running = false;
    this.doc.removeEventListener('visibilitychange', this.onVisibility);
    this.wake();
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

  private async loop(source: AudioSource): Promise<void> {
    while (this.running) {
      await this.visible();
      if (!this.running) return;
      try {
        const level = await this.probe(source);
        this.sources[source] = { level, error: undefined };
      } catch (failure) {
        this.sources[source] = { ...this.sources[source], error: `Could not start: ${errorText(failure)}` };
      }
      if (!this.running) return;
      this.changed();
      await new Promise((resolve) => setTimeout(resolve, SOUNDCHECK_PAUSE_MS));
    }
  }
}
