// The interview copilot: the one store of the main page behind the interview window. Code tabs
// solve and answer questions about the solution, behavioral tabs answer from the candidate's own
// background, the chat tab answers about the call; it keeps the tray of screenshots, offers the
// interviewer's new requirements as redos and can listen for the next question by itself.
import { newId } from '../foundation/ids';
import { words } from '../foundation/strings';
import { groundedAnswer } from '../model/groundedAnswer';
import { PromptDefinition } from '../text/promptPack';
import { lineText } from '../text/transcriptModel';
import { isClarification } from './codeGuide';
import { CopilotSolving } from './copilotSolving';
import { tabHistory, tabOf } from './copilotState';
import {
  copilotLimits,
  copilotTexts,
  newSetup,
  newTabSetup,
  copiedSetup,
  type AnswerLength,
  type ContextFile,
  type InterviewTab,
  type InterviewTurn,
  type TabSetup,
  type TabSolution,
  type TrayShot,
} from './copilotTypes';
import { isNewDetail, questionComplete } from './heardSpeech';
import { interviewEvidence } from './interviewEvidence';
import { interviewErrorText, type ModelRequest } from './interviewModelStream';
import { generalTabSystemPrompt, promptOverride, questionsSystemPrompt, talkAnswerFormat } from './interviewPrompts';
import { chatContextText, talkUserText } from './interviewUserTexts';
import { emptySpokenAnswer, parseSpokenAnswer } from './spokenAnswer';
import { emptyTalkAnswer, parseTalkAnswer } from './talkAnswer';

const NEXT_LENGTH: Readonly<Record<AnswerLength, AnswerLength>> = {
  concise: 'expanded',
  expanded: 'both',
  both: 'concise',
};

function isBlank(text: string | undefined): boolean {
  return text === undefined || text.trim() === '';
}

export class InterviewCopilot extends CopilotSolving {
  private listenTimer: ReturnType<typeof setInterval> | undefined;

  configureTabs(setups: readonly TabSetup[]): void {
    const kept = setups.filter((setup) => setup.kind === 'code' || setup.kind === 'behavioral');
    if (kept.length === 0) return;
    this.tabs = kept.map((setup) => tabOf({ ...setup }));
    this.selectedID = this.tabs[0]?.setup.id ?? this.selectedID;
    this.notify();
  }

  setActive(on: boolean): void {
    if (on === this.active) return;
    this.active = on;
    this.selectedID = on ? (this.tabs[0]?.setup.id ?? this.chat.setup.id) : this.chat.setup.id;
    this.notify();
  }

  select(id: string): void {
    if (!this.shown.some((tab) => tab.setup.id === id)) return;
    this.selectedID = id;
    this.notify();
  }

  setDraft(id: string, text: string): void {
    const tab = this.tab(id);
    if (!tab) return;
    tab.draft = text;
    this.notify();
  }

  setLength(id: string, length: AnswerLength): void {
    const tab = this.tab(id);
    if (!tab) return;
    tab.setup = { ...tab.setup, length };
    this.notify();
  }

  /** Concise, expanded, both: on the selected behavioral tab, else the first one. */
  cycleLength(): void {
    const selected = this.selected;
    const tab = selected?.setup.kind === 'behavioral' ? selected : this.tabs.find((t) => t.setup.kind === 'behavioral');
    if (tab) this.setLength(tab.setup.id, NEXT_LENGTH[tab.setup.length]);
  }

  setRepoContext(files: readonly ContextFile[]): void {
    this.repoContext = files.map((file) => ({ ...file }));
    this.notify();
  }

  setUseScreen(on: boolean): void {
    this.useScreen = on;
    this.notify();
  }

  selectVersion(id: string, index: number): void {
    const solution = this.solutions.get(id);
    if (!solution || !Number.isInteger(index) || index < 0 || index >= solution.versions.length) return;
    solution.currentVersionIndex = index === solution.versions.length - 1 ? undefined : index;
    this.notify();
  }

  toggleWalkthrough(id: string): void {
    const solution = this.solutions.get(id);
    if (!solution) return;
    solution.showsWalkthrough = !solution.showsWalkthrough;
    this.notify();
  }

  // Tabs.

  /** Appends a copy of an interview tab, titled with the first free number from 2 up. */
  addTab(id: string): void {
    const tab = this.tabs.find((candidate) => candidate.setup.id === id);
    if (!tab) return;
    const copy = tabOf(
      copiedSetup(
        this.tabs.map((candidate) => candidate.setup),
        tab.setup,
      ),
    );
    this.tabs = [...this.tabs, copy];
    this.selectedID = copy.setup.id;
    this.notify();
  }

  /** Closes a tab while another of its kind remains; its running work is dropped. */
  removeTab(id: string): void {
    const tab = this.tabs.find((candidate) => candidate.setup.id === id);
    if (!tab || !this.tabs.some((other) => other !== tab && other.setup.kind === tab.setup.kind)) return;
    this.cancelTurn(id);
    this.cancelSolve(id);
    if (this.listening?.tab === id) this.cancelListening();
    if (this.pendingDetail?.tab === id) this.pendingDetail = undefined;
    this.bump(id);
    this.tabs = this.tabs.filter((other) => other !== tab);
    this.solutions.delete(id);
    if (this.selectedID === id) this.selectedID = this.tabs[0]?.setup.id ?? this.chat.setup.id;
    this.notify();
  }

  /** Empties a tab's conversation; its solution versions stay. */
  newChat(id: string): void {
    const tab = this.tab(id);
    if (!tab) return;
    this.cancelTurn(id);
    this.stopGenerating(id);
    if (this.listening?.tab === id) this.cancelListening();
    this.bump(id);
    tab.turns = [];
    this.notify();
  }

  // Questions.

  /** Puts the interviewer's last finished line into the tab's draft as a request to answer it. */
  answerThis(id: string): void {
    const said = this.theySaid();
    if (said !== undefined) this.setDraft(id, `Answer this: "${said}"`);
  }

  /** The final text of the interviewer's newest line that has one. */
  theySaid(): string | undefined {
    const lines = this.options.transcript().lines;
    for (let i = lines.length - 1; i >= 0; i--) {
      const line = lines[i];
      if (line?.speaker === 'them' && line.finalText.trim() !== '') return line.finalText.trim();
    }
    return undefined;
  }

  send(id: string): void {
    const tab = this.tab(id);
    const text = tab?.draft.trim() ?? '';
    if (!tab || text === '') return;
    tab.draft = '';
    this.notify();
    void this.ask(text, id);
  }

  retry(id: string, turnID: string): void {
    const tab = this.tab(id);
    const turn = tab?.turns.find((candidate) => candidate.id === turnID);
    if (!tab || !turn) return;
    tab.turns = tab.turns.filter((candidate) => candidate !== turn);
    this.notify();
    void this.ask(turn.question, id);
  }

  cancelTurn(id: string): void {
    this.turns.get(id)?.abort();
    this.turns.delete(id);
    const turn = this.tab(id)
      ?.turns.slice()
      .reverse()
      .find((candidate) => candidate.state.kind === 'streaming');
    if (!turn) return;
    turn.state = { kind: 'cancelled' };
    this.notify();
  }

  /** Answers a question in a tab; in a code tab without a solution the question is the task. */
  async ask(text: string, id: string): Promise<void> {
    const tab = this.tab(id);
    const question = text.trim();
    if (!tab || question === '') return;
    if (tab.setup.kind === 'code') {
      const version = this.currentSolution(id);
      if (!version) return this.solve(id, { ask: question });
      if (isClarification(version.guide)) {
        const combined = [
          version.ask?.trim() ?? '',
          `Clarifying question: ${version.guide.sayFirst}`,
          `Additional detail: ${question}`,
        ]
          .filter((part) => part !== '')
          .join('\n\n');
        return this.solve(id, { ask: combined, previous: version });
      }
    }
    this.cancelTurn(id);
    const controller = new AbortController();
    this.turns.set(id, controller);
    const { signal } = controller;
    const token = this.token(id);
    const history = tabHistory(tab);
    const talk = tab.setup.kind === 'behavioral';
    const turn: InterviewTurn = {
      id: newId(),
      question,
      withScreen: this.useScreen,
      reply: talk ? { kind: 'talk', answer: emptyTalkAnswer } : { kind: 'spoken', answer: emptySpokenAnswer },
      state: { kind: 'streaming' },
    };
    tab.turns = [...tab.turns, turn];
    this.notify();
    try {
      await this.answer(tab, turn, history, token, signal);
    } catch (error) {
      if (!this.current(token, signal)) return;
      turn.state = { kind: 'failed', message: interviewErrorText(error) };
      this.notify();
    } finally {
      if (this.turns.get(id) === controller) this.turns.delete(id);
    }
  }

  // Listening for the next question.

  /** Listens for the interviewer's next whole question and asks it in the tab. */
  armNextQuestion(id: string): void {
    if (!this.tab(id)) return;
    this.cancelListening();
    const baseline = new Map<string, number>();
    for (const line of this.options.transcript().lines) {
      if (line.speaker === 'them') baseline.set(line.id, words(lineText(line).trim()).length);
    }
    const armedAt = Date.now();
    this.listening = { tab: id, words: '' };
    this.listenTimer = setInterval(() => this.listenCheck(id, baseline, armedAt), copilotLimits.listenEveryMs);
    this.notify();
  }

  cancelListening(): void {
    if (this.listenTimer !== undefined) clearInterval(this.listenTimer);
    this.listenTimer = undefined;
    if (this.listening === undefined) return;
    this.listening = undefined;
    this.notify();
  }

  // New details.

  /** New words of the interviewer's: a new requirement is offered as a redo of the solution. */
  heard(text: string): void {
    const said = text.trim();
    const selected = this.selected;
    const target =
      selected?.setup.kind === 'code' && this.active ? selected : this.tabs.find((t) => t.setup.kind === 'code');
    if (!this.active || !target) return;
    const id = target.setup.id;
    const now = Date.now();
    if (
      this.currentSolution(id)?.guide.complete !== true ||
      this.solutions.get(id)?.generating === true ||
      !isNewDetail(said) ||
      this.dismissedDetails.has(said) ||
      now - this.lastDetailAt < copilotLimits.detailGapMs
    ) {
      return;
    }
    this.pendingDetail = { tab: id, text: said };
    this.lastDetailAt = now;
    this.notify();
  }

  /** Solves again on the current version with the pending detail. */
  redo(): void {
    const pending = this.pendingDetail;
    const version = pending && this.currentSolution(pending.tab);
    if (!pending || !version) return;
    this.pendingDetail = undefined;
    this.selectedID = pending.tab;
    this.notify();
    void this.solve(pending.tab, { ask: version.ask, previous: version, detail: pending.text });
  }

  /** The pending detail is never offered again. */
  keepVersion(): void {
    const pending = this.pendingDetail;
    if (!pending) return;
    this.dismissedDetails.add(pending.text);
    this.pendingDetail = undefined;
    this.notify();
  }

  // The tray.

  removeShot(id: string): void {
    this.tray = this.tray.filter((shot) => shot.id !== id);
    this.trayNote = undefined;
    this.notify();
  }

  /** Adds a capture of the chosen window; a reset meanwhile drops it. */
  async addScreen(): Promise<void> {
    const capture = this.captureWindow;
    if (!capture) return;
    const session = this.session;
    let shot: TrayShot;
    try {
      shot = await capture();
    } catch {
      if (session !== this.session) return;
      this.trayNote = copilotTexts.captureFailed;
      this.notify();
      return;
    }
    if (session === this.session) this.addShot(shot);
  }

  /** Puts a reopened session's chat, turns and solutions in place, after `reset` and `configureTabs`. */
  restoreSaved(saved: {
    chat?: InterviewTab;
    turns: ReadonlyMap<string, InterviewTurn[]>;
    solutions: ReadonlyMap<string, TabSolution>;
  }): void {
    if (saved.chat) this.chat = saved.chat;
    for (const tab of this.tabs) tab.turns = saved.turns.get(tab.setup.id) ?? tab.turns;
    for (const [id, solution] of saved.solutions) if (this.tab(id)) this.solutions.set(id, solution);
    this.notify();
  }

  /** Back to the state of a new call; the screen choice and the capture functions stay. */
  reset(): void {
    this.cancelListening();
    this.session += 1;
    for (const controller of [...this.turns.values(), ...this.codes.values()]) controller.abort();
    this.turns.clear();
    this.codes.clear();
    this.epochs.clear();
    this.tabs = newTabSetup().map(tabOf);
    this.chat = tabOf(newSetup('general'));
    this.selectedID = this.tabs[0]?.setup.id ?? '';
    this.active = false;
    this.solutions = new Map();
    this.tray = [];
    this.trayNote = undefined;
    this.repoContext = [];
    this.pendingDetail = undefined;
    this.dismissedDetails = new Set();
    this.lastDetailAt = 0;
    this.notify();
  }

  private listenCheck(id: string, baseline: ReadonlyMap<string, number>, armedAt: number): void {
    const fresh = this.options
      .transcript()
      .lines.filter((line) => line.speaker === 'them' && (!baseline.has(line.id) || line.updatedAt >= armedAt));
    const heard = fresh.flatMap((line) => words(lineText(line).trim()).slice(baseline.get(line.id) ?? 0)).join(' ');
    const latest = Math.max(armedAt, ...fresh.map((line) => line.updatedAt));
    const quiet = (Date.now() - latest) / 1000;
    if (heard !== '' && questionComplete(heard, quiet)) {
      this.cancelListening();
      void this.ask(`Answer this: "${heard}"`, id);
      return;
    }
    if (this.listening && heard !== this.listening.words) {
      this.listening = { ...this.listening, words: heard };
      this.notify();
    }
  }

  private async answer(
    tab: InterviewTab,
    turn: InterviewTurn,
    history: ReturnType<typeof tabHistory>,
    token: ReturnType<CopilotSolving['token']>,
    signal: AbortSignal,
  ): Promise<void> {
    const id = tab.setup.id;
    const kind = tab.setup.kind;
    const profile = this.options.profile();
    const transcript = this.options.transcript().recentText(PromptDefinition.liveChatContext.maxTranscriptCharacters);
    let images: ModelRequest['images'] = [];
    if (turn.withScreen) {
      const capture = this.captureDisplay;
      let shot: TrayShot | undefined;
      try {
        shot = capture ? await capture() : undefined;
      } catch {
        // The question goes without the screen.
      }
      if (!this.current(token, signal)) return;
      if (shot) images = [{ mime: shot.mime, data: shot.data }];
      else {
        turn.withScreen = false;
        this.notify();
      }
    }
    const chat = kind === 'general';
    const model = (chat ? this.options.fallbackModel() : this.options.talkModel()) || copilotLimits.defaultModel;
    const maxTokens = kind === 'behavioral' ? copilotLimits.talkTokens : copilotLimits.spokenTokens;
    let pieces: AsyncIterable<string>;
    if (kind === 'code') {
      pieces = this.options.stream({
        model,
        maxTokens,
        system: questionsSystemPrompt(profile, this.repoContext),
        user: talkUserText(turn.question, transcript, history, this.currentSolution(id)?.guide, images.length > 0),
        images,
        signal,
      });
    } else {
      const previousQuestion = history.filter((message) => message.role === 'user').at(-1)?.text ?? '';
      const input = interviewEvidence(
        profile,
        turn.question,
        transcript,
        promptOverride(profile, 'behavioral'),
        PromptDefinition,
        previousQuestion,
        chatContextText(turn.question, history),
      );
      pieces = groundedAnswer({
        input,
        definition: PromptDefinition,
        kind: chat ? 'spoken' : 'talk',
        format: chat ? generalTabSystemPrompt(profile, this.options.persona()) : talkAnswerFormat,
        model,
        maxTokens,
        signal,
        stream: (stage) => this.options.stream({ ...stage, images }),
      });
    }
    let text = '';
    for await (const piece of pieces) {
      if (!this.current(token, signal)) return;
      text += piece;
      turn.reply =
        turn.reply.kind === 'talk'
          ? { kind: 'talk', answer: parseTalkAnswer(text) }
          : { kind: 'spoken', answer: parseSpokenAnswer(text) };
      this.notify();
    }
    if (!this.current(token, signal)) return;
    turn.state = this.finalState(turn);
    this.notify();
  }

  private finalState(turn: InterviewTurn): InterviewTurn['state'] {
    const reply = turn.reply;
    const opening = reply.kind === 'talk' ? reply.answer.concise : reply.answer.say;
    const rest = reply.kind === 'talk' ? reply.answer.expanded : reply.answer.script;
    if (isBlank(opening) && isBlank(rest)) return { kind: 'failed', message: copilotTexts.emptyAnswer };
    if (isBlank(opening)) {
      return { kind: 'incomplete', missing: [reply.kind === 'talk' ? 'the concise answer' : 'what to say'] };
    }
    return { kind: 'done' };
  }
}
