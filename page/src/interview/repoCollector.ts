// Gathers the source code a candidate scrolls through in their editor: a capture of that window
// every 2 s, only changed screens kept, read two at a time by the code model as pages of code, and
// the pages stitched into files the user reviews and adds to the copilot as repository context.
import { ObservableStore } from '../foundation/store';
import { sameScreen } from './copilotState';
import type { ContextFile, TrayShot } from './copilotTypes';
import type { ModelStream } from './interviewModelStream';
import {
  fullerPath,
  mergePages,
  normalisePath,
  parseExtraction,
  readScreensPrompt,
  readScreensUser,
  repoContextFiles,
  type MergedFile,
  type RepoPage,
} from './repoPages';

export type CollectorPhase = 'idle' | 'collecting' | 'finishing' | 'review';

export interface CollectorOptions {
  /** A recording runs. */
  callActive(): boolean;
  keepScreenshots(): boolean;
  model(): string;
  capture(pid: number | null): Promise<TrayShot>;
  stream: ModelStream;
  /** Hands the added files to the copilot. */
  onAdd(files: ContextFile[]): void;
  now?: () => number;
}

export const collectorLimits = {
  captureEveryMs: 2_000,
  batch: 2,
  maxTokens: 16_384,
  attempts: 3,
  loneScreenAfterMs: 6_000,
  failuresToPause: 3,
} as const;

export const collectorTexts = {
  noCall: 'Start a call first. Collected files are used only for that call.',
  captureFailed: "Couldn't capture the selected app. Bring it back on screen, then resume or finish.",
  readFailed: (attempts: number) =>
    `Some screens couldn't be read after ${attempts} attempts. You can review the files already read or collect again.`,
} as const;

export class RepoCollector extends ObservableStore {
  phase: CollectorPhase = 'idle';
  preview: { files: MergedFile[] } = { files: [] };
  selected = new Set<string>();
  excluded = new Set<string>();
  paused = false;
  reading = false;
  error: string | undefined;
  count = 0;
  target: string | undefined;
  approved: { files: MergedFile[] } = { files: [] };
  approvedShots: TrayShot[] = [];
  pages: RepoPage[] = [];
  pending: TrayShot[] = [];
  kept: TrayShot[] = [];
  previous: number[] | undefined;
  lastChange = 0;
  failures = 0;
  appPid: number | undefined;
  generation = 0;
  private timer: ReturnType<typeof setInterval> | undefined;
  private captureWork: Promise<void> | undefined;
  private readWork: Promise<void> | undefined;
  private controller: AbortController | undefined;

  constructor(private readonly options: CollectorOptions) {
    super();
  }

  private now(): number {
    return (this.options.now ?? Date.now)();
  }

  start(target?: string): void {
    if (!this.options.callActive()) {
      this.error = collectorTexts.noCall;
      this.changed();
      return;
    }
    if (this.phase === 'collecting' || this.phase === 'finishing') return;
    this.target = target;
    this.phase = 'collecting';
    this.paused = false;
    this.error = undefined;
    this.failures = 0;
    this.previous = undefined;
    this.stopTimer();
    this.timer = setInterval(() => {
      if (!this.paused) void this.take(false);
    }, collectorLimits.captureEveryMs);
    this.changed();
    void this.take(false);
  }

  togglePause(): void {
    if (this.phase !== 'collecting') return;
    this.paused = !this.paused;
    this.error = undefined;
    this.changed();
  }

  setSelected(path: string, on: boolean): void {
    if (on) {
      this.selected.add(path);
      this.excluded.delete(path);
    } else {
      this.selected.delete(path);
      this.excluded.add(path);
    }
    this.changed();
  }

  async done(): Promise<void> {
    if (this.phase !== 'collecting') return;
    const generation = this.generation;
    this.phase = 'finishing';
    this.stopTimer();
    this.changed();
    await this.captureWork;
    if (generation !== this.generation) return;
    await this.take(true);
    if (generation !== this.generation) return;
    this.scheduleRead();
    await this.readWork;
    if (generation !== this.generation) return;
    this.phase = 'review';
    this.changed();
  }

  add(): void {
    this.approved = { files: structuredClone(this.preview.files.filter((file) => this.selected.has(file.path))) };
    this.approvedShots = [...this.kept];
    this.options.onAdd(repoContextFiles(this.approved));
    this.changed();
  }

  endCall(): void {
    this.generation += 1;
    this.stopTimer();
    this.controller?.abort();
    this.controller = undefined;
    this.phase = 'idle';
    this.paused = false;
    this.reading = false;
    this.captureWork = undefined;
    this.readWork = undefined;
    this.pages = [];
    this.pending = [];
    this.kept = [];
    this.preview = { files: [] };
    this.selected = new Set();
    this.excluded = new Set();
    this.previous = undefined;
    this.appPid = undefined;
    this.count = 0;
    this.error = undefined;
    this.changed();
  }

  reset(): void {
    this.approved = { files: [] };
    this.approvedShots = [];
    this.endCall();
  }

  restore(approved: { files: MergedFile[] }): void {
    this.reset();
    this.approved = { files: structuredClone(approved.files) };
    this.options.onAdd(repoContextFiles(this.approved));
    this.changed();
  }

  /** One capture; a capture already running is shared. */
  take(final: boolean): Promise<void> {
    this.captureWork ??= this.captureOnce(final).finally(() => (this.captureWork = undefined));
    return this.captureWork;
  }

  private async captureOnce(final: boolean): Promise<void> {
    const generation = this.generation;
    let shot: TrayShot;
    try {
      shot = await this.options.capture(this.appPid ?? null);
    } catch {
      if (generation === this.generation) this.captureFailed(final);
      return;
    }
    // A screen that arrives after the call ended, the collection stopped or the user paused is
    // dropped before it is judged, so it never counts as a failure either.
    const phaseTakes = this.phase === 'collecting' || (final && this.phase === 'finishing');
    if (generation !== this.generation || !phaseTakes || (this.paused && !final)) return;
    if (this.appPid === undefined && shot.pid === null) {
      this.captureFailed(final);
      return;
    }
    this.appPid ??= shot.pid ?? undefined;
    this.failures = 0;
    if (this.previous && sameScreen(shot.thumbnail, this.previous)) {
      if (this.pending.length > 0 && this.now() - this.lastChange >= collectorLimits.loneScreenAfterMs)
        this.scheduleRead();
      this.changed();
      return;
    }
    this.previous = shot.thumbnail;
    this.lastChange = this.now();
    this.pending.push(shot);
    this.count += 1;
    if (this.options.keepScreenshots()) this.kept.push(shot);
    if (this.pending.length >= collectorLimits.batch) this.scheduleRead();
    this.changed();
  }

  private captureFailed(final: boolean): void {
    this.failures += 1;
    if (final || this.failures >= collectorLimits.failuresToPause) {
      this.paused = true;
      this.error = collectorTexts.captureFailed;
    }
    this.changed();
  }

  private scheduleRead(): void {
    if (this.readWork || this.pending.length === 0) return;
    const generation = this.generation;
    this.reading = true;
    this.changed();
    this.readWork = this.readLoop(generation).finally(() => {
      if (generation !== this.generation) return;
      this.readWork = undefined;
      this.reading = false;
      this.changed();
    });
  }

  private async readLoop(generation: number): Promise<void> {
    while (this.pending.length > 0 && generation === this.generation) {
      const batch = this.pending.splice(0, collectorLimits.batch);
      let pages: RepoPage[] | undefined;
      for (let attempt = 1; attempt <= collectorLimits.attempts && !pages; attempt++) {
        const controller = new AbortController();
        this.controller = controller;
        try {
          let text = '';
          for await (const piece of this.options.stream({
            model: this.options.model(),
            maxTokens: collectorLimits.maxTokens,
            system: readScreensPrompt,
            user: readScreensUser,
            images: batch.map((shot) => ({ mime: shot.mime, data: shot.data })),
            signal: controller.signal,
          }))
            text += piece;
          if (generation !== this.generation || controller.signal.aborted) return;
          pages = parseExtraction(text);
        } catch {
          if (generation !== this.generation || controller.signal.aborted) return;
        }
      }
      if (!pages) {
        this.error = collectorTexts.readFailed(collectorLimits.attempts);
        this.changed();
        continue;
      }
      this.pages.push(...this.onTarget(pages));
      this.preview = mergePages(this.pages);
      for (const file of this.preview.files) if (!this.excluded.has(file.path)) this.selected.add(file.path);
      this.changed();
    }
  }

  /** With a target, only pages of that file: by its path, or by the one preview file they name. */
  private onTarget(pages: RepoPage[]): RepoPage[] {
    if (this.target === undefined) return pages;
    const target = normalisePath(this.target);
    const previewPaths = this.preview.files.map((file) => file.path);
    return pages.filter((page) => {
      const path = normalisePath(page.path);
      if (path === target) return true;
      const fuller = fullerPath(path, previewPaths);
      return fuller !== path && fuller === target;
    });
  }

  private stopTimer(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }
}
