// Solving in a code tab: one version per solve, written from the screenshots, the typed request and
// the call, streamed into the tab as it arrives; a finished file is tested in the sandbox and, when
// its own tests fail, repaired once.
import type { TestResult } from '../foundation/records';
import { words } from '../foundation/strings';
import { lineText } from '../text/transcriptModel';
import { emptyCodeGuide, isClarification, isEmptyGuide, missingGuideParts, parseCodeGuide } from './codeGuide';
import { CopilotState, sameScreen } from './copilotState';
import {
  copilotLimits,
  copilotTexts,
  keptScreensNote,
  missingPartsNote,
  type GenerationToken,
  type SolutionVersion,
  type TabSolution,
  type TrayShot,
} from './copilotTypes';
import { codeSystemPrompt } from './interviewPrompts';
import { interviewErrorText, type ModelRequest } from './interviewModelStream';
import { codeUserText, repairUserText } from './interviewUserTexts';

export interface SolveRequest {
  ask?: string;
  /** The version a redo or a clarification builds on. */
  previous?: SolutionVersion;
  detail?: string;
  /** Rewrite previous in place (Try again). */
  replace?: boolean;
}

function isBlank(text: string | undefined): boolean {
  return text === undefined || text.trim() === '';
}

function emptySolution(): TabSolution {
  return { versions: [], generating: false, showsWalkthrough: false };
}

function isRunning(version: SolutionVersion): boolean {
  return version.tests.kind === 'running' || version.tests.kind === 'repairing';
}

export class CopilotSolving extends CopilotState {
  addShot(shot: TrayShot): void {
    const last = this.tray.at(-1);
    if (last && sameScreen(last.thumbnail, shot.thumbnail)) {
      this.trayNote = copilotTexts.sameScreen;
    } else {
      this.tray = [...this.tray, shot];
      this.trayNote = undefined;
      const limit = copilotLimits.trayShots;
      if (this.tray.length > limit) {
        this.tray = this.tray.slice(-limit);
        this.trayNote = keptScreensNote(limit);
      }
    }
    this.notify();
  }

  /** Writes a solution version in a code tab. */
  async solve(id: string, request: SolveRequest = {}): Promise<void> {
    const tab = this.tabs.find((candidate) => candidate.setup.id === id);
    if (tab?.setup.kind !== 'code') return;
    const { ask, previous, detail } = request;
    const replace = request.replace === true;
    this.cancelSolve(id);
    const controller = new AbortController();
    this.codes.set(id, controller);
    const { signal } = controller;
    const token = this.token(id);
    try {
      await this.writeVersion(id, { ask, previous, detail, replace }, token, signal);
    } catch (error) {
      if (!this.current(token, signal)) return;
      const solution = this.solutions.get(id);
      if (solution) {
        solution.generating = false;
        solution.error = interviewErrorText(error);
      }
      this.notify();
    } finally {
      if (this.codes.get(id) === controller) this.codes.delete(id);
    }
  }

  /** Solves again in place of the current version, or solves afresh when there is none. */
  retryCode(id: string): Promise<void> {
    const version = this.currentSolution(id);
    if (!version) return this.solve(id);
    return this.solve(id, { ask: version.ask, previous: version, detail: version.newDetail, replace: true });
  }

  /** Stops the tab's solve; an empty version it leaves goes, and a record left with nothing goes too. */
  stopGenerating(id: string): void {
    this.cancelSolve(id);
    const solution = this.solutions.get(id);
    if (!solution) return;
    solution.generating = false;
    const version = this.currentSolution(id);
    if (version && isEmptyGuide(version.guide)) {
      solution.versions = solution.versions.filter((candidate) => candidate !== version);
      solution.currentVersionIndex = undefined;
    }
    if (solution.versions.length === 0 && solution.error === undefined) this.solutions.delete(id);
    this.notify();
  }

  /**
   * Tests a finished version in the sandbox; when its own tests fail, one repair request follows and
   * the repaired file replaces it only when that file passes. Belongs to the solve of the token.
   */
  async testVersion(
    version: SolutionVersion,
    token: GenerationToken,
    signal: AbortSignal,
    request: ModelRequest,
    note: string | undefined,
  ): Promise<void> {
    const runTests = this.options.runTests;
    if (!runTests) return;
    const run = (source: string, language: string): Promise<TestResult> =>
      runTests(source, language).catch(() => ({ kind: 'unavailable', output: copilotTexts.testStartFailed }));
    const dropped = () => {
      if (this.current(token, signal)) return false;
      this.forgetTests(token.id, version);
      return true;
    };
    version.tests = { kind: 'running' };
    this.notify();
    const first = await run(version.guide.file, version.guide.language);
    if (dropped()) return;
    if (first.kind !== 'failed') {
      version.tests = first;
      this.notify();
      return;
    }
    version.tests = { kind: 'repairing' };
    this.notify();
    let passed: { guide: SolutionVersion['guide']; result: TestResult } | undefined;
    try {
      let text = '';
      const repair = { ...request, user: repairUserText(version.guide, first.output, request.user) };
      for await (const piece of this.options.stream(repair)) {
        if (dropped()) return;
        text += piece;
      }
      if (dropped()) return;
      const guide = parseCodeGuide(text);
      const usable =
        guide.complete && !isBlank(guide.file) && !isClarification(guide) && missingGuideParts(guide).length === 0;
      if (usable) {
        const second = await run(guide.file, guide.language);
        if (dropped()) return;
        if (second.kind === 'passed') passed = { guide, result: second };
      }
    } catch {
      // A failed repair leaves the first failure shown.
    }
    if (dropped()) return;
    if (passed) {
      version.guide = passed.guide;
      version.repaired = true;
      version.tests = passed.result;
      const solution = this.solutions.get(token.id);
      if (solution && solution.error === note) solution.error = undefined;
    } else {
      version.tests = first;
    }
    this.notify();
  }

  /** Cancels the tab's solve; its tests, which no longer run, show as not run. */
  protected cancelSolve(id: string): void {
    this.codes.get(id)?.abort();
    this.codes.delete(id);
    for (const version of this.solutions.get(id)?.versions ?? []) this.forgetTests(id, version);
  }

  /** A version still listed whose run or repair was dropped shows no test result. */
  private forgetTests(id: string, version: SolutionVersion): void {
    if (!isRunning(version) || !this.solutions.get(id)?.versions.includes(version)) return;
    version.tests = { kind: 'notRun' };
    this.notify();
  }

  private themWords(): number {
    return this.options
      .transcript()
      .lines.filter((line) => line.speaker === 'them')
      .reduce((total, line) => total + words(lineText(line)).length, 0);
  }

  private async writeVersion(
    id: string,
    { ask, previous, detail, replace }: SolveRequest & { replace: boolean },
    token: GenerationToken,
    signal: AbortSignal,
  ): Promise<void> {
    const fresh = previous === undefined;
    const rebuilt = previous !== undefined && (isClarification(previous.guide) || replace);
    let reattached: TrayShot[] = [];
    if (previous) {
      const kept = previous.screenshots.length;
      const count = previous.sourceScreenshotCount ?? kept;
      const screensLost = rebuilt && count > kept;
      const taskLost = isClarification(previous.guide) && isBlank(previous.sourceTranscript) && isBlank(previous.ask);
      if (screensLost || taskLost) {
        reattached = [...this.tray];
        let error: string | undefined;
        if (count > kept + reattached.length) error = copilotTexts.reattach;
        else if (taskLost && kept === 0 && reattached.length === 0) error = copilotTexts.taskLost;
        if (error !== undefined) {
          const solution = this.solutions.get(id);
          if (solution) {
            solution.generating = false;
            solution.error = error;
          }
          this.notify();
          return;
        }
      }
    }
    if (fresh && this.tray.length === 0 && this.captureWindow) {
      let shot: TrayShot | undefined;
      try {
        shot = await this.captureWindow();
      } catch {
        // Without a screen the typed request or the call may still describe the task.
      }
      if (!this.current(token, signal)) return;
      if (shot) this.addShot(shot);
    }
    if (fresh && this.tray.length === 0 && isBlank(ask) && this.themWords() < copilotLimits.problemWords) {
      // Earlier versions stay: only this solve had nothing to go on.
      const solution = this.solutions.get(id) ?? emptySolution();
      solution.generating = false;
      solution.error = copilotTexts.noProblem;
      this.solutions.set(id, solution);
      this.notify();
      return;
    }
    const screenshots = previous
      ? [...previous.screenshots, ...reattached].slice(-copilotLimits.trayShots)
      : [...this.tray];
    if (fresh || reattached.length > 0) this.tray = [];
    const solution = this.solutions.get(id) ?? emptySolution();
    this.solutions.set(id, solution);
    solution.generating = true;
    solution.error = undefined;
    const transcript = rebuilt
      ? (previous?.sourceTranscript ?? '')
      : this.options.transcript().recentText(copilotLimits.solveTranscript);
    const version: SolutionVersion = {
      guide: emptyCodeGuide,
      screenshots,
      ...(detail !== undefined ? { newDetail: detail } : {}),
      ...(ask !== undefined ? { ask } : {}),
      sourceTranscript: transcript,
      sourceScreenshotCount: screenshots.length,
      at: new Date().toISOString(),
      tests: { kind: 'notRun' },
      repaired: false,
    };
    this.placeVersion(solution, version, replace);
    this.notify();

    const request: ModelRequest = {
      model: this.options.codeModel() || copilotLimits.defaultModel,
      maxTokens: copilotLimits.solveTokens,
      system: codeSystemPrompt(this.options.profile(), this.repoContext),
      user: codeUserText(transcript, screenshots.length, replace ? undefined : previous?.guide, detail, ask),
      images: screenshots.map(({ mime, data }) => ({ mime, data })),
      signal,
    };
    let text = '';
    for await (const piece of this.options.stream(request)) {
      if (!this.current(token, signal)) return;
      text += piece;
      version.guide = parseCodeGuide(text);
      this.notify();
    }
    if (!this.current(token, signal)) return;
    const guide = parseCodeGuide(text);
    version.guide = guide;
    solution.generating = false;
    if (isClarification(guide)) {
      this.notify();
      return;
    }
    if (isBlank(guide.file)) {
      solution.error = isEmptyGuide(guide) ? copilotTexts.emptySolution : copilotTexts.cutBeforeCode;
    } else if (!guide.complete) {
      solution.error = copilotTexts.cutInCode;
    } else {
      const note = missingPartsNote(missingGuideParts(guide));
      solution.error = note;
      this.notify();
      await this.testVersion(version, token, signal, request, note);
      return;
    }
    this.notify();
  }

  private placeVersion(solution: TabSolution, version: SolutionVersion, replace: boolean): void {
    const versions = solution.versions;
    if (replace && versions.length > 0) {
      const last = versions.length - 1;
      const index = Math.min(solution.currentVersionIndex ?? last, last);
      versions[index] = version;
      if (index === last) solution.currentVersionIndex = undefined;
      return;
    }
    versions.push(version);
    solution.currentVersionIndex = undefined;
  }
}
