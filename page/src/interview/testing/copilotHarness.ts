// A copilot over a scripted model, a scripted test runner and fake captures, for unit tests.
import { vi } from 'vitest';
import type { TestResult } from '../../foundation/records';
import { TranscriptModel } from '../../text/transcriptModel';
import type { TrayShot } from '../copilotTypes';
import { emptyInterviewProfile, type InterviewProfile } from '../interviewProfile';
import type { ModelRequest } from '../interviewModelStream';
import { InterviewCopilot } from '../interviewCopilot';

/** A scripted reply: its text, cut in pieces, optionally held until released or ending in an error. */
export interface Reply {
  text: string;
  /** Waited for before the first piece. */
  gate?: Promise<void>;
  error?: Error;
}

export type Responder = (request: ModelRequest) => Reply | string | undefined;

export function gate(): { promise: Promise<void>; open: () => void } {
  let open = () => undefined as void;
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

let shotCount = 0;

/** A screenshot whose thumbnail is one grey level all over. */
export function shot(grey = shotCount * 10): TrayShot {
  shotCount += 1;
  return {
    id: `shot-${shotCount}`,
    mime: 'image/jpeg',
    data: `jpeg-${shotCount}`,
    thumbnail: new Array<number>(4096).fill(grey),
    pid: null,
  };
}

export const passed: TestResult = { kind: 'passed', output: 'ok\n' };

/** A code guide in the marker format; leave parts out to make it incomplete. */
export function guideText(
  parts: { file?: string | null; walkthrough?: string | null; end?: boolean; language?: string; say?: string } = {},
): string {
  const lines = [`@@LANGUAGE ${parts.language ?? 'python'}`, '@@SAYFIRST', parts.say ?? 'I will use a set.'];
  const file =
    parts.file === undefined ? 'def f(values):\n    return len(set(values))\n\nassert f([1, 1]) == 1' : parts.file;
  if (file !== null) lines.push('@@FILE solution.py', file);
  if (parts.end !== false && file !== null) lines.push('@@END');
  const walkthrough = parts.walkthrough === undefined ? 'A set keeps one copy of each value.' : parts.walkthrough;
  if (walkthrough !== null) lines.push('@@WALKTHROUGH', walkthrough);
  return lines.join('\n');
}

export const clarificationText = '@@LANGUAGE python\n@@CLARIFY\nAre the values sorted?';

export class CopilotHarness {
  transcript = new TranscriptModel();
  profile: InterviewProfile = emptyInterviewProfile;
  requests: ModelRequest[] = [];
  replies: (Reply | string)[] = [];
  responder: Responder | undefined;
  testResults: (TestResult | Error | Promise<TestResult>)[] = [];
  runTests = vi.fn(async (_source: string, _language: string): Promise<TestResult> => {
    const next = this.testResults.shift() ?? passed;
    if (next instanceof Error) throw next;
    return next;
  });
  captureWindow = vi.fn(async (): Promise<TrayShot> => shot());
  captureDisplay = vi.fn(async (): Promise<TrayShot> => shot());
  copilot: InterviewCopilot;

  constructor(options: { runTests?: boolean } = {}) {
    const requests = this.requests;
    const next = (request: ModelRequest): Reply => {
      const reply = this.responder?.(request) ?? this.replies.shift() ?? '';
      return typeof reply === 'string' ? { text: reply } : reply;
    };
    this.copilot = new InterviewCopilot({
      profile: () => this.profile,
      transcript: () => this.transcript,
      persona: () => undefined,
      talkModel: () => 'talk-model',
      codeModel: () => 'code-model',
      fallbackModel: () => 'main-model',
      async *stream(request) {
        requests.push(request);
        const reply = next(request);
        if (reply.gate) await reply.gate;
        for (let at = 0; at < reply.text.length; at += 18) yield reply.text.slice(at, at + 18);
        if (reply.error) throw reply.error;
      },
      ...(options.runTests === false ? {} : { runTests: this.runTests }),
    });
    this.copilot.captureWindow = this.captureWindow;
    this.copilot.captureDisplay = this.captureDisplay;
  }

  get codeTab(): string {
    return this.copilot.tabs.find((tab) => tab.setup.kind === 'code')?.setup.id ?? '';
  }

  get behavioralTab(): string {
    return this.copilot.tabs.find((tab) => tab.setup.kind === 'behavioral')?.setup.id ?? '';
  }

  them(text: string, at = Date.now()): void {
    this.transcript.applyFinal('them', text, at);
  }

  solution(id = this.codeTab) {
    return this.copilot.solutions.get(id);
  }

  version(id = this.codeTab) {
    return this.copilot.currentSolution(id);
  }
}

/** Lets every pending promise chain run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
