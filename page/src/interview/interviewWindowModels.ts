// The interview window over the window mirror: the main page builds its snapshot from the copilot,
// the live call and the preferences and applies its commands; the window page mirrors the snapshots,
// and the browser preview renders the same view from the stores directly.
import type { Adapter } from '../foundation/adapterTypes';
import { LocalModel, RemoteModel, serveWindow, type MirrorModel } from '../foundation/mirror';
import type { ObservableStore } from '../foundation/store';
import type { WindowPrefs } from '../foundation/windowPrefs';
import type { PrefsStore } from '../foundation/prefs';
import type { TranscriptLine } from '../text/transcriptModel';
import { codeForCopy } from './codeForCopy';
import type { InterviewCopilot } from './interviewCopilot';
import {
  readInterviewCommand,
  readInterviewSnapshot,
  type InterviewCommand,
  type InterviewSnapshot,
  type WindowSolution,
} from './interviewWindowState';

type Subscribable = Pick<ObservableStore, 'subscribe'>;
type Channels = Pick<Adapter, 'broadcast' | 'listen'>;

/** The collector as the interview window reaches it: it opens its window and starts collecting. */
export interface CollectorStart {
  start(target?: string): void;
}

/** What the interview window reads and acts on, in the main page. */
export interface InterviewWindowSources {
  copilot: InterviewCopilot;
  live: {
    readonly isListening: boolean;
    readonly personaName?: string | undefined;
    readonly transcript: { readonly lines: readonly TranscriptLine[] };
  };
  knowledge: { readonly personas: readonly { readonly name: string }[] };
  prefs: Pick<PrefsStore, 'prefs' | 'set'>;
  /** Capture protection as the system answered it: in force, or refused with a reason. */
  protection: { readonly active: boolean; readonly error: string | undefined };
  windowPrefs: Pick<WindowPrefs, 'prefs' | 'set'>;
  windows: Pick<Adapter, 'copy' | 'hideInterview' | 'showRepo'>;
  collector: CollectorStart;
  selectPersonaByName(name: string | undefined): void;
  /** Stops the recording when one runs, else starts one for the live meeting. */
  record(): void;
  busy: { readonly active: boolean };
  /** Every store the snapshot reads, for the serving side to watch. */
  stores: Subscribable[];
}

export function makeInterviewSnapshot(sources: InterviewWindowSources): InterviewSnapshot {
  const { copilot, live, knowledge, prefs, windowPrefs, protection } = sources;
  const solutions: Record<string, WindowSolution> = {};
  for (const [id, solution] of copilot.solutions) {
    // Only what the view shows: never a screenshot's data, nor the request the version was made from.
    solutions[id] = {
      versions: solution.versions.map((version) => ({
        guide: { ...version.guide },
        screenshots: [],
        ...(version.newDetail !== undefined && { newDetail: version.newDetail }),
        at: version.at,
        tests: { ...version.tests },
        repaired: version.repaired,
      })),
      generating: solution.generating,
      showsWalkthrough: solution.showsWalkthrough,
      ...(solution.currentVersionIndex !== undefined && { currentVersionIndex: solution.currentVersionIndex }),
      ...(solution.error !== undefined && { error: solution.error }),
    };
  }
  const snapshot: InterviewSnapshot = {
    active: copilot.active,
    // The copilot's records are read-only; the snapshot is a copy of them.
    tabs: structuredClone(copilot.shown) as InterviewSnapshot['tabs'],
    selectedID: copilot.selected?.setup.id ?? copilot.selectedID,
    solutions,
    tray: copilot.tray.map((shot) => ({ id: shot.id })),
    useScreen: copilot.useScreen,
    recording: live.isListening,
    personas: knowledge.personas.map((persona) => persona.name),
    hidden: protection.active && prefs.prefs.hideFromCapture,
    repoCount: copilot.repoContext.length,
    opacity: windowPrefs.prefs.popupOpacity,
    keepTextSolid: windowPrefs.prefs.keepTextSolid,
    clickThrough: windowPrefs.prefs.clickThrough,
  };
  if (copilot.trayNote !== undefined) snapshot.trayNote = copilot.trayNote;
  if (copilot.listening) snapshot.listening = { ...copilot.listening };
  if (copilot.pendingDetail) snapshot.pendingDetail = { ...copilot.pendingDetail };
  if (live.personaName !== undefined) snapshot.personaName = live.personaName;
  if (protection.error !== undefined && prefs.prefs.hideFromCapture) snapshot.hiddenRefusal = protection.error;
  const said = copilot.theySaid();
  if (said !== undefined) snapshot.theySaid = said;
  return snapshot;
}

/** Applies one command of the interview window; nothing happens while the page is busy (quitting or updating). */
export function handleInterviewCommand(sources: InterviewWindowSources, command: InterviewCommand): void {
  if (sources.busy.active) return;
  const { copilot, windows } = sources;
  switch (command.kind) {
    case 'select':
      return copilot.select(command.id);
    case 'addTab':
      return copilot.addTab(command.id);
    case 'removeTab':
      return copilot.removeTab(command.id);
    case 'newChat':
      return copilot.newChat(command.id);
    case 'answerThis':
      return copilot.answerThis(command.id);
    case 'send':
      return copilot.send(command.id);
    case 'draft':
      return copilot.setDraft(command.id, command.text);
    case 'length':
      return copilot.setLength(command.id, command.length);
    case 'stop':
      copilot.stopGenerating(command.id);
      return copilot.cancelTurn(command.id);
    case 'solve':
      return void copilot.solve(command.id);
    case 'retryCode':
      return void copilot.retryCode(command.id);
    case 'copyCode': {
      const version = copilot.currentSolution(command.id);
      if (version) void windows.copy(codeForCopy(version.guide.file)).catch(() => false);
      return;
    }
    case 'listen':
      if (copilot.listening?.tab === command.id) return copilot.cancelListening();
      return copilot.armNextQuestion(command.id);
    case 'walkthrough':
      return copilot.toggleWalkthrough(command.id);
    case 'ask':
      return void copilot.ask(command.text, command.id);
    case 'retry':
      return copilot.retry(command.id, command.turn);
    case 'version':
      return copilot.selectVersion(command.id, command.index);
    case 'removeShot':
      return copilot.removeShot(command.id);
    case 'screen':
      copilot.setUseScreen(command.on);
      return sources.windowPrefs.set('popupUsesScreen', command.on);
    case 'hidden':
      return sources.prefs.set('hideFromCapture', command.on);
    case 'mode':
      return sources.selectPersonaByName(command.name);
    case 'addScreen':
      return void copilot.addScreen();
    case 'collect':
      void windows.showRepo().catch(() => undefined);
      return sources.collector.start();
    case 'redo':
      return copilot.redo();
    case 'keepVersion':
      return copilot.keepVersion();
    case 'record':
      return sources.record();
    case 'close':
      return void windows.hideInterview().catch(() => undefined);
  }
}

export type InterviewModel = MirrorModel<InterviewSnapshot, InterviewCommand>;

/** Serves the interview window from the main page (inside the program only). */
export function serveInterviewWindow(sources: InterviewWindowSources, channels?: Channels): { request: () => void } {
  return serveWindow<InterviewSnapshot, InterviewCommand>({
    window: 'interview',
    stores: sources.stores,
    snapshot: () => makeInterviewSnapshot(sources),
    readAction: readInterviewCommand,
    handle: (command) => handleInterviewCommand(sources, command),
    ...(channels && { channels }),
  });
}

/** The interview window's page: its own fresh stores until the main page's first snapshot. */
export class InterviewRemoteModel extends RemoteModel<InterviewSnapshot, InterviewCommand> {
  constructor(initial: InterviewSnapshot, channels?: Channels) {
    super({
      window: 'interview',
      initial,
      readSnapshot: readInterviewSnapshot,
      repeatHello: true,
      ...(channels && { channels }),
    });
  }
}

/** The interview window inside the main page (the browser preview's overlay). */
export class InterviewLocalModel extends LocalModel<InterviewSnapshot, InterviewCommand> {
  constructor(sources: InterviewWindowSources) {
    super(
      sources.stores,
      () => makeInterviewSnapshot(sources),
      (command) => handleInterviewCommand(sources, command),
    );
  }
}
