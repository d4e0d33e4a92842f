// When the live call asks the language model for a suggested answer, the request road, early answers
// to questions still being spoken, manual requests and history browsing.
import { errorText } from '../foundation/errorText';
import type { TranscriptEvent } from '../foundation/records';
import { type AnswerCard, emptyPack, type KnowledgePack } from '../library/knowledge';
import type { CallSuggestion } from '../library/record';
import { PromptDefinition, liveSystemPrompt } from '../text/promptPack';
import { detectQuestion, detectRemark, partialQuestion } from '../text/questionDetection';
import { isEmptySuggestion, parseSuggestion, type Suggestion } from '../text/suggestionParser';
import { sameText, topicSimilarity } from '../text/topicMatching';
import { lineText, type TranscriptLine } from '../text/transcriptModel';
import { EarlyAnswer, scopeKey } from './earlyAnswer';
import { LiveCallState } from './liveCallState';
import type { EvidenceInput, StageRequest } from './liveModel';
import {
  QUESTION_DELAY_MS,
  REMARK_DELAY_MS,
  isRefinement,
  refinementInstruction,
  suggestionTexts,
  triggerLabel,
  type Trigger,
} from './triggers';

/** Output limit of a live answer, in tokens. */
export const LIVE_ANSWER_TOKENS = 1024;
/** Early answers start at least this far apart. */
export const EARLY_SPACING_MS = 1_500;
const EARLY_SAME_QUESTION = 0.85;
/** suggestNow answers a question of the other side this recent. */
const RECENT_QUESTION_MS = 60_000;

function signedOutError(): Error {
  return new Error(suggestionTexts.signedOut);
}

export class LiveSuggestions extends LiveCallState {
  /** Runs the triggers on a line of the other side that just took a transcript event. */
  protected triggerFromThem(event: TranscriptEvent, line: TranscriptLine | null): void {
    if (event.kind === 'volatile') {
      // The other side is still talking: a question scheduled a moment ago may not be the last word.
      if (event.text.trim() !== '') this.clearTriggerTimer();
      if (!this.liveAssistantOn || !line) return;
      const text = lineText(line);
      const question = detectQuestion(text, true);
      if (question !== null) {
        this.schedule({ kind: 'question', text: question }, QUESTION_DELAY_MS);
      } else {
        const forming = partialQuestion(text);
        if (forming !== null) this.startEarly(forming);
      }
      return;
    }
    if (!this.liveAssistantOn || !line) return;
    const question = detectQuestion(line.finalText);
    if (question !== null) {
      this.schedule({ kind: 'question', text: question }, QUESTION_DELAY_MS);
    } else if (this.deps.prefs.prefs.respondToEverything) {
      const remark = detectRemark(line.finalText);
      if (remark !== null) this.schedule({ kind: 'remark', text: remark }, REMARK_DELAY_MS);
    }
  }

  /** Answers the trigger after the delay unless a newer one replaces it first. */
  schedule(trigger: Trigger, delay: number): void {
    const label = triggerLabel(trigger);
    if (this.finishing || label === undefined || this.alreadyAnswered(label)) return;
    this.clearTriggerTimer();
    this.triggerTimer = setTimeout(() => {
      this.triggerTimer = undefined;
      if (this.finishing || !this.isListening || this.alreadyAnswered(label)) return;
      void this.suggest(trigger);
    }, delay);
  }

  alreadyAnswered(text: string): boolean {
    return this.answered.contains(text);
  }

  async suggest(trigger: Trigger): Promise<void> {
    if (!this.liveAssistantOn) return;
    this.abortSuggestion();
    this.historyIndex = undefined;
    this.clearTriggerTimer();
    const label = triggerLabel(trigger);
    const answeredId =
      trigger.kind === 'question' || trigger.kind === 'remark' ? this.answered.begin(trigger.text) : undefined;
    const forget = (): void => {
      if (answeredId !== undefined) this.answered.discard(answeredId);
    };
    this.suggestion = { kind: 'thinking', question: label };
    this.notify();
    if (!this.deps.model.makeClient()) {
      this.suggestion = { kind: 'failed', message: suggestionTexts.signedOut };
      forget();
      this.notify();
      return;
    }
    const requestAt = this.deps.now();
    this.lastRequestAt = requestAt;
    const controller = new AbortController();
    this.suggestionController = controller;
    const { signal } = controller;
    let succeeded = false;
    try {
      const [pack, cards] = await this.loadPackAndCards();
      if (signal.aborted) return;
      this.pack = pack;
      this.cards = cards;
      const input = this.evidenceInput(trigger);
      if (trigger.kind === 'question' && answeredId !== undefined) {
        if (this.adoptEarly(trigger.text, scopeKey(input), label, answeredId)) {
          succeeded = true;
          return;
        }
      }
      this.cancelEarly();
      let reply = '';
      for await (const piece of this.groundedStream(trigger, signal, trigger.kind === 'question', input)) {
        if (signal.aborted) return;
        reply += piece;
        this.suggestion = { kind: 'showing', suggestion: parseSuggestion(reply), question: label, done: false };
        this.notify();
      }
      if (signal.aborted) return;
      const suggestion = parseSuggestion(reply);
      if (isEmptySuggestion(suggestion)) {
        this.suggestion = { kind: 'failed', message: suggestionTexts.empty };
        this.notify();
      } else {
        this.show(suggestion, label, requestAt);
        succeeded = true;
      }
    } catch (error) {
      if (signal.aborted) return;
      this.suggestion = { kind: 'failed', message: errorText(error) };
      this.notify();
    } finally {
      // An aborted request keeps its entry: a newer trigger took over within the window.
      if (!succeeded && !signal.aborted) forget();
    }
  }

  /** Shows a complete suggestion and keeps it for the history and the saved call. */
  show(suggestion: Suggestion, label: string | undefined, at: number): void {
    this.suggestion = { kind: 'showing', suggestion, question: label, done: true };
    const entry: CallSuggestion = {
      at: new Date(at),
      say: suggestion.say,
      notes: [...suggestion.notes],
      sources: [...suggestion.sources],
    };
    if (label !== undefined) entry.prompt = label;
    if (suggestion.more !== '') entry.more = suggestion.more;
    this.shown = [...this.shown, entry];
    this.notify();
  }

  suggestNow(): Promise<void> {
    const now = this.deps.now();
    const lines = this.transcript.lines;
    for (let i = lines.length - 1; i >= 0; i--) {
      const line = lines[i];
      if (!line || line.speaker !== 'them' || !line.isQuestion || now - line.updatedAt >= RECENT_QUESTION_MS) continue;
      const question = detectQuestion(line.finalText);
      if (question !== null) return this.suggest({ kind: 'question', text: question });
      break;
    }
    return this.suggest({ kind: 'now' });
  }

  ask(title: string, text: string): Promise<void> {
    const trimmed = text.trim();
    if (trimmed === '') return Promise.resolve();
    return this.suggest({ kind: 'instruction', title, text: trimmed });
  }

  refine(refinement: string): Promise<void> {
    const shown = this.suggestion;
    if (!isRefinement(refinement) || shown.kind !== 'showing' || !shown.done || shown.suggestion.say === '') {
      return Promise.resolve();
    }
    return this.suggest({
      kind: 'instruction',
      title: refinement,
      text: refinementInstruction(refinement, shown.suggestion.say),
    });
  }

  dismissSuggestion(): void {
    this.abortSuggestion();
    this.suggestion = { kind: 'none' };
    this.notify();
  }

  /** Steps through the answers shown in this call: -1 older, +1 newer. */
  browseHistory(step: number): void {
    const last = this.shown.length - 1;
    if (last < 0) return;
    this.abortSuggestion();
    const current = this.historyIndex ?? (this.suggestion.kind === 'showing' && this.suggestion.done ? last : last + 1);
    const position = Math.min(last, Math.max(0, current + step));
    this.historyIndex = position === last ? undefined : position;
    const entry = this.shown[position];
    if (!entry) return;
    this.suggestion = {
      kind: 'showing',
      done: true,
      question: entry.prompt,
      suggestion: { say: entry.say, more: entry.more ?? '', notes: entry.notes, sources: entry.sources, code: '' },
    };
    this.notify();
  }

  /** The preference liveAssistant turned off: everything the assistant does stops at once. */
  disableAssistant(): void {
    this.clearTriggerTimer();
    this.abortSuggestion();
    this.cancelEarly();
    this.suggestion = { kind: 'none' };
    this.nudge = undefined;
    this.notify();
  }

  /** Starts answering a question still being spoken, in the background. */
  startEarly(text: string): void {
    const now = this.deps.now();
    if (!this.isListening || this.finishing || this.alreadyAnswered(text)) return;
    if (this.early && topicSimilarity(this.early.question, text) >= EARLY_SAME_QUESTION) return;
    if (now - this.lastEarlyStart <= EARLY_SPACING_MS) return;
    if (!this.deps.model.makeClient()) return;
    this.cancelEarly();
    this.lastEarlyStart = now;
    this.lastRequestAt = now;
    const early = new EarlyAnswer(text, now);
    this.early = early;
    void this.runEarly(early);
  }

  /** Shows the early answer for the question now final, when it was asked with the same evidence. */
  adoptEarly(text: string, scope: string, label: string | undefined, answeredId: number): boolean {
    const early = this.early;
    if (!early || early.failed || !sameText(early.question, text) || early.scope !== scope) return false;
    this.early = undefined;
    this.suggestionController = early.controller;
    const { signal } = early.controller;
    const emptyReply = (): boolean => isEmptySuggestion(parseSuggestion(early.raw));
    const apply = (): void => {
      if (signal.aborted) return;
      if (early.failed) {
        this.suggestion = { kind: 'failed', message: early.error ?? suggestionTexts.earlyFailed };
      } else if (early.done) {
        const suggestion = parseSuggestion(early.raw);
        if (isEmptySuggestion(suggestion)) {
          this.suggestion = { kind: 'failed', message: suggestionTexts.empty };
        } else {
          this.show(suggestion, label, early.startedAt);
          return;
        }
      } else if (early.raw === '') {
        this.suggestion = { kind: 'thinking', question: label };
      } else {
        this.suggestion = { kind: 'showing', suggestion: parseSuggestion(early.raw), question: label, done: false };
      }
      this.notify();
    };
    early.onUpdate = apply;
    early.onFinished = () => {
      if (!signal.aborted && (!early.done || early.failed || emptyReply())) this.answered.discard(answeredId);
    };
    apply();
    if (early.done && emptyReply()) this.answered.discard(answeredId);
    return true;
  }

  /** The evidence a suggestion for the trigger is asked with. */
  evidenceInput(trigger: Trigger): EvidenceInput {
    const conversation = this.transcript.recentText(PromptDefinition.liveChatContext.maxTranscriptCharacters);
    return this.deps.model.evidence(this.pack, this.context, conversation, trigger, this.cards);
  }

  /** The grounded answer's text pieces for the trigger; exact replies are cached for questions. */
  groundedStream(_trigger: Trigger, signal: AbortSignal, exact: boolean, input: EvidenceInput): AsyncIterable<string> {
    const client = this.deps.model.makeClient();
    if (!client) return failing(signedOutError());
    return this.deps.model.answer({
      input,
      format: liveSystemPrompt,
      model: client.model,
      maxTokens: LIVE_ANSWER_TOKENS,
      signal,
      stream: (request) => this.stageStream(request, exact),
    });
  }

  protected abortSuggestion(): void {
    this.suggestionController?.abort();
    this.suggestionController = undefined;
  }

  protected cancelEarly(): void {
    this.early?.cancel();
    this.early = undefined;
  }

  /** The pack the recording started with, read anew: the user may edit it during the call. */
  protected async loadPackAndCards(): Promise<[KnowledgePack, AnswerCard[]]> {
    const name = this.packName;
    if (name === undefined) return [emptyPack(), []];
    return Promise.all([
      this.deps.knowledge.loadPack(name).catch(() => this.pack),
      this.deps.knowledge.cards(name).catch(() => this.cards),
    ]);
  }

  // The selection always goes out as a plain request; the answer through the call's session, which
  // keeps the system prompt cached and answers an exact repeat from its reply cache.
  private stageStream(request: StageRequest, exact: boolean): AsyncIterable<string> {
    const client = this.deps.model.makeClient({ model: request.model, maxOutputTokens: request.maxTokens });
    if (!client) return failing(signedOutError());
    if (request.stage === 'selection' || !this.gemini)
      return client.stream(request.system, request.user, request.signal);
    let session = this.gemini;
    if (session.client.model !== client.model || session.client.maxOutputTokens !== client.maxOutputTokens) {
      void session.end();
      session = this.deps.model.makeSession(client, request.system);
      this.gemini = session;
    }
    session.update(request.system);
    return session.stream(request.user, exact ? request.user : undefined, request.signal, exact);
  }

  private async runEarly(early: EarlyAnswer): Promise<void> {
    const { signal } = early.controller;
    try {
      const [pack, cards] = await this.loadPackAndCards();
      if (signal.aborted) return;
      this.pack = pack;
      this.cards = cards;
      const trigger: Trigger = { kind: 'question', text: early.question };
      const input = this.evidenceInput(trigger);
      early.scope = scopeKey(input);
      for await (const piece of this.groundedStream(trigger, signal, false, input)) {
        if (signal.aborted) return;
        early.raw += piece;
        early.onUpdate?.();
      }
      if (signal.aborted) return;
      early.done = true;
      early.onUpdate?.();
    } catch (error) {
      if (signal.aborted) return;
      early.failed = true;
      early.error = errorText(error);
      early.onUpdate?.();
    } finally {
      early.onFinished?.();
    }
  }
}

async function* failing(error: Error): AsyncGenerator<string> {
  throw error;
}
