// A copilot and collector holding a small interview: two code tabs (two versions, then one), a
// behavioral tab with an answered, a cut and a failed turn, and two approved repository files.
import { vi } from 'vitest';
import { emptyCodeGuide } from '../codeGuide';
import type { InterviewTurn, SolutionVersion, TabSetup, TrayShot } from '../copilotTypes';
import type { InterviewCopilot } from '../interviewCopilot';
import type { MergedFile } from '../repoPages';
import type { SessionCollector } from '../sessionSaver';
import { emptyTalkAnswer } from '../talkAnswer';
import { CopilotHarness } from './copilotHarness';

export const setups: TabSetup[] = [
  { id: 'code-1', kind: 'code', title: 'Code & system design', length: 'both' },
  { id: 'code-2', kind: 'code', title: 'Code & system design 2', length: 'both' },
  { id: 'talk-1', kind: 'behavioral', title: 'Behavioral', length: 'concise' },
];

const picture = (name: string): TrayShot => ({
  id: name,
  mime: 'image/jpeg',
  data: `jpeg:${name}`,
  thumbnail: [],
  pid: 7,
});

function version(file: string, at: string, shots: string[]): SolutionVersion {
  return {
    guide: { ...emptyCodeGuide, language: 'python', sayFirst: 'Use a set.', file, fileName: 'a/b.py', complete: true },
    screenshots: shots.map(picture),
    ask: 'Solve it',
    at,
    tests: { kind: 'passed', output: 'ok' },
    repaired: true,
  };
}

function turn(id: string, state: InterviewTurn['state'], concise: string): InterviewTurn {
  return {
    id,
    question: `Question ${id}?`,
    withScreen: id === 't1',
    reply: { kind: 'talk', answer: { ...emptyTalkAnswer, kind: 'behavioral', concise, summary: ['one'] } },
    state,
  };
}

export const approvedFiles: MergedFile[] = [
  { path: 'src/app.py', text: 'print(1)', missing: [[2, 4]], conflicts: [7], hasUnnumberedPages: false, lineCount: 5 },
  { path: 'lib/x.py', text: 'x = 1', missing: [], conflicts: [], hasUnnumberedPages: true, lineCount: 1 },
];

export function filledCopilot(): InterviewCopilot {
  const copilot = new CopilotHarness().copilot;
  copilot.configureTabs(setups);
  const [, , talk] = copilot.tabs;
  if (talk)
    talk.turns = [
      turn('t1', { kind: 'done' }, 'I led it.'),
      turn('t2', { kind: 'incomplete', missing: ['the summary'] }, 'Partly.'),
      turn('t3', { kind: 'failed', message: 'No.' }, ''),
      turn('t4', { kind: 'cancelled' }, 'Stopped.'),
    ];
  const solution = (versions: SolutionVersion[]) => ({ versions, generating: false, showsWalkthrough: true });
  copilot.solutions.set(
    'code-1',
    solution([
      version('a = 1', '2026-03-01T10:15:30.123Z', ['s1', 's2']),
      { ...version('', '2026-03-01T10:16:00.000Z', ['s0']), guide: emptyCodeGuide },
      version('a = 2', '2026-03-01T10:17:00.000Z', ['s3', 's4']),
    ]),
  );
  copilot.solutions.set('code-2', solution([version('b = "/"', '2026-03-01T10:20:00.000Z', ['s5', 's6'])]));
  return copilot;
}

export function fakeCollector(files: MergedFile[] = approvedFiles): SessionCollector {
  return {
    approved: { files },
    approvedShots: files.length > 0 ? [picture('r1')] : [],
    reset: vi.fn(),
    restore: vi.fn(),
  };
}
