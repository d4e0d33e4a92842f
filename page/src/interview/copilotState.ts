// The interview copilot's state: its tabs, solutions, tray and listening, what can be derived from
// them, and the generation check that keeps late answers of stopped or reset work out of the store.
import { ObservableStore } from '../foundation/store';
import { answerText } from './answerParts';
import {
  newSetup,
  newTabSetup,
  type ContextFile,
  type CopilotOptions,
  type GenerationToken,
  type InterviewTab,
  type InterviewTurn,
  type SolutionVersion,
  type TabSetup,
  type TabSolution,
  type TrayShot,
} from './copilotTypes';
import type { ChatMessage } from './interviewUserTexts';

export function tabOf(setup: TabSetup): InterviewTab {
  return { setup, turns: [], draft: '' };
}

/** Two 64 x 64 grey thumbnails of the same screen: under 1.5 grey levels apart on average. */
export function sameScreen(a: readonly number[], b: readonly number[]): boolean {
  if (a.length === 0 || a.length !== b.length) return false;
  let total = 0;
  for (let i = 0; i < a.length; i++) total += Math.abs((a[i] ?? 0) - (b[i] ?? 0));
  return total / a.length < 1.5;
}

/** A finished answer, or a cut one whose opening arrived. */
export function isAnsweredTurn(turn: InterviewTurn): boolean {
  if (turn.state.kind === 'done') return true;
  if (turn.state.kind !== 'incomplete') return false;
  const opening = turn.reply.kind === 'talk' ? turn.reply.answer.concise : turn.reply.answer.say;
  return opening.trim() !== '';
}

/** A tab's answered turns as the conversation so far: each question, then its answer. */
export function tabHistory(tab: InterviewTab): ChatMessage[] {
  return tab.turns.filter(isAnsweredTurn).flatMap((turn: InterviewTurn): ChatMessage[] => [
    { role: 'user', text: turn.question },
    { role: 'assistant', text: answerText(turn.reply.answer) },
  ]);
}

export class CopilotState extends ObservableStore {
  tabs: InterviewTab[] = newTabSetup().map(tabOf);
  chat: InterviewTab = tabOf(newSetup('general'));
  selectedID: string = this.tabs[0]?.setup.id ?? '';
  active = false;
  solutions = new Map<string, TabSolution>();
  tray: TrayShot[] = [];
  trayNote: string | undefined;
  repoContext: ContextFile[] = [];
  useScreen = false;
  listening: { tab: string; words: string } | undefined;
  pendingDetail: { tab: string; text: string } | undefined;
  dismissedDetails = new Set<string>();
  lastDetailAt = 0;
  session = 0;
  protected readonly epochs = new Map<string, number>();
  /** The question being answered in each tab. */
  protected readonly turns = new Map<string, AbortController>();
  /** The solve running in each tab. */
  protected readonly codes = new Map<string, AbortController>();
  captureWindow: (() => Promise<TrayShot>) | undefined;
  captureDisplay: (() => Promise<TrayShot>) | undefined;

  constructor(readonly options: CopilotOptions) {
    super();
  }

  get shown(): InterviewTab[] {
    return this.active ? this.tabs : [this.chat];
  }

  get selected(): InterviewTab | undefined {
    const shown = this.shown;
    return shown.find((tab) => tab.setup.id === this.selectedID) ?? shown[0];
  }

  /** An interview tab, else the chat tab when the id is its id. */
  tab(id: string): InterviewTab | undefined {
    return this.tabs.find((tab) => tab.setup.id === id) ?? (this.chat.setup.id === id ? this.chat : undefined);
  }

  currentSolution(id: string): SolutionVersion | undefined {
    const solution = this.solutions.get(id);
    if (!solution) return undefined;
    return solution.versions[solution.currentVersionIndex ?? solution.versions.length - 1] ?? solution.versions.at(-1);
  }

  /** The running work of a tab is dropped from here on (removeTab, newChat). */
  bump(id: string): void {
    this.epochs.set(id, (this.epochs.get(id) ?? 0) + 1);
  }

  token(id: string): GenerationToken {
    return { id, session: this.session, epoch: this.epochs.get(id) ?? 0 };
  }

  /** Whether work started under the token may still write into the store. */
  current(token: GenerationToken, signal?: AbortSignal): boolean {
    return (
      signal?.aborted !== true &&
      token.session === this.session &&
      (this.epochs.get(token.id) ?? 0) === token.epoch &&
      this.tab(token.id) !== undefined
    );
  }

  /** Publishes a change; the views and the window snapshots follow. */
  protected notify(): void {
    this.changed();
  }
}
