// Saves the interview work of each saved call beside it ("calls/<id>/interview.json" and, when the
// user keeps screenshots, its JPEG files), retries what failed, lets quitting wait for it, reads it
// back for the call page and reopens it in the interview window.
import type { Adapter } from '../foundation/adapterTypes';
import { ObservableStore } from '../foundation/store';
import { callDir, callInterviewPath, callJsonPath, isSafeCallId } from '../library/record';
import type { InterviewTab, InterviewTurn, SolutionVersion, TabSetup, TabSolution, TrayShot } from './copilotTypes';
import { parseSession, sessionFromCopilot, sessionText, type InterviewSession } from './interviewSession';
import type { MergedFile } from './repoPages';

export const sessionTexts = {
  invalidId: 'Invalid call ID',
  saveFailed: "Couldn't save the interview session. Try again.",
  flushFailed: "Couldn't save the interview session.",
  readFailed: "Couldn't read this interview session.",
  retry: 'Retry',
  reopen: "Reopen this call's pop-up",
} as const;

export interface SessionImage {
  name: string;
  /** Base64 JPEG. */
  data: string;
}

export interface PendingSession {
  /** Nothing when the call had nothing to save: only its old repository screens are cleared. */
  session: InterviewSession | undefined;
  images: SessionImage[];
}

/** What the saver reads of the copilot and sets when it reopens a session. */
export interface SessionCopilot {
  readonly tabs: readonly InterviewTab[];
  readonly chat: InterviewTab;
  readonly solutions: ReadonlyMap<string, TabSolution>;
  reset(): void;
  configureTabs(setups: readonly TabSetup[]): void;
  restoreSaved(saved: {
    chat?: InterviewTab;
    turns: ReadonlyMap<string, InterviewTurn[]>;
    solutions: ReadonlyMap<string, TabSolution>;
  }): void;
  setActive(on: boolean): void;
  select(id: string): void;
}

/** What the saver reads of the repository collector and sets when it reopens a session. */
export interface SessionCollector {
  readonly approved: { files: readonly MergedFile[] };
  readonly approvedShots: readonly TrayShot[];
  reset(): void;
  restore(approved: { files: MergedFile[] }): void;
}

export interface SessionSaverDeps {
  files: Pick<Adapter, 'readText' | 'writeText' | 'writeBase64' | 'clearRepoScreens' | 'showInterview'>;
  copilot: SessionCopilot;
  collector: SessionCollector;
  keepScreenshots(): boolean;
  /** A recording runs, or a finished call is not saved yet: reopening now would replace its work. */
  callInProgress(): boolean;
}

function checkedId(id: string): string {
  if (!isSafeCallId(id)) throw new Error(sessionTexts.invalidId);
  return id;
}

export class SessionSaver extends ObservableStore {
  /** Sessions waiting to be written, by call id. */
  readonly pending = new Map<string, PendingSession>();
  /** The running write of each call. */
  readonly writes = new Map<string, Promise<void>>();
  /** The last write error of each call. */
  readonly errors = new Map<string, string>();
  // While an account switch moves the data folder, no write starts; one asked for waits here.
  private gate: Promise<void> | undefined;
  private openGate: (() => void) | undefined;

  constructor(private readonly deps: SessionSaverDeps) {
    super();
  }

  /** Takes the copilot's and collector's work as the call's session and writes it. */
  save(id: string): Promise<void> {
    checkedId(id);
    this.pending.set(id, this.build());
    this.changed();
    return this.retry(id);
  }

  /** Writes the call's pending session, after any running write of that call. */
  async retry(id: string): Promise<void> {
    checkedId(id);
    for (;;) {
      const running = this.writes.get(id);
      if (running) await running;
      else if (this.gate) await this.gate;
      else break;
    }
    const entry = this.pending.get(id);
    if (!entry) return;
    const write = this.write(id, entry);
    this.writes.set(id, write);
    this.changed();
    await write;
  }

  /** Waits for the running writes; fails when a session is still unsaved. */
  async flush(): Promise<void> {
    while (this.writes.size > 0) await Promise.all(this.writes.values());
    if (this.pending.size > 0) throw new Error(sessionTexts.flushFailed);
  }

  /** The call's saved session, or nothing when it has none. */
  async load(id: string): Promise<InterviewSession | undefined> {
    checkedId(id);
    await this.writes.get(id);
    const text = await this.deps.files.readText(callInterviewPath(id));
    return text === undefined ? undefined : parseSession(text);
  }

  /** Whether a saved session may be reopened now without losing unsaved interview work. */
  get canReopen(): boolean {
    return !this.deps.callInProgress();
  }

  /** Shows a saved session in the interview window; does nothing while a call's work is unsaved. */
  open(session: InterviewSession): boolean {
    if (!this.canReopen) return false;
    const { copilot, collector, files } = this.deps;
    copilot.reset();
    const source = session.repository?.source;
    if (source) collector.restore({ files: structuredClone(source.files) });
    else collector.reset();
    copilot.configureTabs(session.tabs.filter((tab) => tab.setup.kind !== 'general').map((tab) => tab.setup));

    const turns = new Map<string, InterviewTurn[]>();
    const solutions = new Map<string, TabSolution>();
    let chat: InterviewTab | undefined;
    for (const tab of session.tabs) {
      const copy = structuredClone(tab);
      if (copy.setup.kind === 'general') chat = { setup: copy.setup, turns: copy.turns, draft: '' };
      else turns.set(copy.setup.id, copy.turns);
      if (copy.guides.length === 0) continue;
      const versions = copy.guides.map((saved): SolutionVersion => ({
        guide: saved.guide,
        screenshots: [],
        newDetail: saved.newDetail,
        ask: saved.ask,
        sourceTranscript: saved.sourceTranscript,
        sourceScreenshotCount: saved.sourceScreenshotCount ?? saved.screenshots.length,
        at: saved.at,
        tests: { kind: 'notRun' },
        repaired: false,
      }));
      solutions.set(copy.setup.id, { versions, generating: false, showsWalkthrough: false });
    }
    copilot.restoreSaved({ chat, turns, solutions });

    // A chat-only session (a call that was no interview) reopens in the window with interview mode off.
    const first = session.tabs.find((tab) => tab.setup.kind !== 'general');
    if (first || source) {
      copilot.setActive(true);
      if (first) copilot.select(first.setup.id);
    }
    void files.showInterview().catch(() => undefined);
    return true;
  }

  /** Holds every later write until `release`, once the running writes have ended. */
  async hold(): Promise<void> {
    if (!this.gate) this.gate = new Promise<void>((resolve) => (this.openGate = resolve));
    while (this.writes.size > 0) await Promise.all(this.writes.values());
  }

  release(): void {
    const open = this.openGate;
    this.gate = undefined;
    this.openGate = undefined;
    open?.();
  }

  private build(): PendingSession {
    const { copilot, collector } = this.deps;
    const keep = this.deps.keepScreenshots();
    const images: SessionImage[] = [];
    let version = 0;
    const namer = (saved: SolutionVersion): string[] => {
      version += 1;
      if (!keep) return [];
      return saved.screenshots.map((shot, i) => {
        const name = `interview-${version}-${i + 1}.jpg`;
        images.push({ name, data: shot.data });
        return name;
      });
    };
    const tabs = sessionFromCopilot([...copilot.tabs, copilot.chat], copilot.solutions, namer);
    const approved: MergedFile[] = structuredClone([...collector.approved.files]);
    if (approved.length === 0) return { session: tabs.length > 0 ? { tabs } : undefined, images };
    const repository = {
      files: approved.map((file) => ({ path: file.path, lineCount: file.lineCount })),
      source: keep ? { files: approved } : undefined,
    };
    if (keep) collector.approvedShots.forEach((shot, i) => images.push({ name: `repo-${i + 1}.jpg`, data: shot.data }));
    return { session: { tabs, repository }, images };
  }

  private async write(id: string, entry: PendingSession): Promise<void> {
    const { files } = this.deps;
    try {
      // A call parked with its account, or trashed, keeps its session here until it is back:
      // writing now would make a stray folder in whichever account is in place.
      if ((await files.readText(callJsonPath(id))) === undefined) throw new Error('The call is not there.');
      await files.clearRepoScreens(id);
      for (const image of entry.images) await files.writeBase64(`${callDir(id)}/${image.name}`, image.data);
      if (entry.session) await files.writeText(callInterviewPath(id), sessionText(entry.session));
      if (this.pending.get(id) === entry) this.pending.delete(id);
      this.errors.delete(id);
    } catch {
      this.errors.set(id, sessionTexts.saveFailed);
    } finally {
      this.writes.delete(id);
      this.changed();
    }
  }
}
