// The interview window as the user sees it, over a table of snapshots.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { watchDragRegions } from '../foundation/dragRegion';
import { ObservableStore } from '../foundation/store';
import { focusableIn } from '../foundation/ui';
import { emptyCodeGuide } from './codeGuide';
import { emptySpokenAnswer } from './spokenAnswer';
import { emptyTalkAnswer } from './talkAnswer';
import type { InterviewModel } from './interviewWindowModels';
import type {
  InterviewCommand,
  InterviewSnapshot,
  WindowSolution,
  WindowTestState,
  WindowTurn,
  WindowVersion,
} from './interviewWindowState';
import { InterviewWindow, interviewLook, type InterviewWindows } from './InterviewWindow';
import { RepoWindow } from './RepoWindow';
import type { RepoSnapshot } from './repoWindowModels';

afterEach(cleanup);

const code = {
  setup: { id: 'code', kind: 'code', title: 'Code & system design', length: 'both' },
  turns: [],
  draft: '',
};
const talk = { setup: { id: 'talk', kind: 'behavioral', title: 'Behavioral', length: 'both' }, turns: [], draft: '' };
const chat = { setup: { id: 'chat', kind: 'general', title: 'Chat', length: 'both' }, turns: [], draft: '' };

const base: InterviewSnapshot = {
  active: true,
  tabs: [code, talk] as InterviewSnapshot['tabs'],
  selectedID: 'code',
  solutions: {},
  tray: [],
  useScreen: false,
  recording: true,
  personas: ['Coach', 'Interview candidate'],
  hidden: false,
  repoCount: 0,
  opacity: 0.6,
  keepTextSolid: true,
  clickThrough: true,
};

class FixedModel extends ObservableStore implements InterviewModel {
  sent: InterviewCommand[] = [];
  constructor(public state: InterviewSnapshot) {
    super();
  }
  act(command: InterviewCommand): void {
    this.sent.push(command);
  }
}

function version(fields: Partial<WindowVersion['guide']> = {}, tests: WindowTestState = { kind: 'notRun' }) {
  return {
    guide: { ...emptyCodeGuide, sayFirst: 'I will use a set.', fileName: 'solution.py', file: 'x = 1\n', ...fields },
    screenshots: [],
    at: '2026-01-01T00:00:00Z',
    tests,
    repaired: false,
  } satisfies WindowVersion;
}

function solution(fields: Partial<WindowSolution> = {}): WindowSolution {
  return { versions: [version()], generating: false, showsWalkthrough: false, ...fields };
}

function show(fields: Partial<InterviewSnapshot> = {}, windows?: Partial<InterviewWindows>) {
  const model = new FixedModel({ ...base, ...fields });
  const all: InterviewWindows = {
    kind: 'browser',
    setClickThroughRegions: async () => undefined,
    copy: async () => true,
    ...windows,
  };
  render(<InterviewWindow model={model} standalone windows={all} />);
  return model;
}

function turn(state: WindowTurn['state'], fields: Partial<WindowTurn> = {}): WindowTurn {
  return {
    id: 't1',
    question: 'Why a set?',
    withScreen: true,
    reply: { kind: 'spoken', answer: { ...emptySpokenAnswer, points: [], say: 'A set keeps one copy of each value.' } },
    state,
    ...fields,
  };
}

describe('the interview window', () => {
  it('with mode off shows no tabs and the chat prep line', () => {
    show({ active: false, tabs: [chat] as InterviewSnapshot['tabs'], selectedID: 'chat' });
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getByText('Chat about your call')).toBeTruthy();
    expect(screen.getByRole('combobox', { name: 'Modes' })).toHaveProperty('value', '');
    expect(screen.getByPlaceholderText('Ask anything about the call…')).toBeTruthy();
  });

  it('a code tab without a guide invites the problem, and the header adds, closes and selects tabs', () => {
    const model = show({ repoCount: 1 });
    expect(screen.getByText('Your solution goes here')).toBeTruthy();
    expect(screen.getByText('Repo · 1 file')).toBeTruthy();
    expect(screen.getByText('Their questions about your solution land here, answered short.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Close Code/ })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Behavioral' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add a copy of this tab' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close interview window' }));
    fireEvent.click(screen.getByRole('button', { name: 'Collect context' }));
    fireEvent.click(screen.getByRole('button', { name: 'Listening · Stop' }));
    expect(screen.getByRole('combobox', { name: 'Modes' })).toHaveProperty('value', 'Interview candidate');
    expect(model.sent).toEqual([
      { kind: 'select', id: 'talk' },
      { kind: 'addTab', id: 'code' },
      { kind: 'close' },
      { kind: 'collect' },
      { kind: 'record' },
    ]);
  });

  it('a guide shows SAY FIRST, its versions, the file name toggle, and copies from the window', async () => {
    const copy = vi.fn(async () => true);
    const model = show(
      {
        solutions: { code: solution({ versions: [version(), version({ changes: '- **Sorted** first' })] }) },
        tray: [{ id: 's1' }, { id: 's2' }],
        trayNote: 'Kept the latest 2 screens.',
      },
      { copy },
    );
    expect(screen.getByText('SAY FIRST')).toBeTruthy();
    expect(screen.getByText('What changed')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'v2' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Walkthrough' })).toBeTruthy();
    expect(screen.getByText('Kept the latest 2 screens.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Screen 2 ×' }));
    fireEvent.click(screen.getByRole('button', { name: 'v1' }));
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(copy).toHaveBeenCalledWith('x = 1\n');
    expect(await screen.findByRole('button', { name: 'Copied' })).toBeTruthy();
    expect(model.sent).toEqual([
      { kind: 'removeShot', id: 's2' },
      { kind: 'version', id: 'code', index: 1 - 1 },
    ]);
  });

  it('says so when the clipboard refuses the copy', async () => {
    show({ solutions: { code: solution() } }, { copy: async () => false });
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't copy. Select the text and copy it yourself.");
  });

  it.each([
    { shows: { showsWalkthrough: true }, guide: { walkthrough: 'Walk it.' }, text: 'Walk it.', toggle: 'solution.py' },
    {
      shows: { showsWalkthrough: true },
      guide: { walkthrough: '' },
      text: 'Writing the walkthrough…',
      toggle: 'solution.py',
    },
    { shows: { showsWalkthrough: true }, guide: { walkthrough: 'W', fileName: '' }, text: 'W', toggle: 'Solution' },
    { shows: { generating: true }, guide: { file: '' }, text: 'Writing the solution…', toggle: 'Walkthrough' },
    {
      shows: {},
      guide: { clarification: true, file: '' },
      text: 'Add the missing detail and solve again.',
      toggle: 'Walkthrough',
    },
    // A question back that came with a file anyway is a solution: its file shows.
    { shows: {}, guide: { clarification: true, file: 'y = 2' }, text: 'y = 2', toggle: 'Walkthrough' },
  ])('shows $text', ({ shows, guide, text, toggle }) => {
    show({ solutions: { code: solution({ versions: [version(guide)], ...shows }) } });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole('button', { name: toggle })).toBeTruthy();
  });

  it.each([
    [{ kind: 'running' }, false, 'Running the tests…'],
    [{ kind: 'repairing' }, false, 'A test failed; fixing it…'],
    [{ kind: 'passed', output: '' }, false, 'Tests pass'],
    [{ kind: 'passed', output: '' }, true, 'Tests pass after a fix'],
    [
      { kind: 'failed', output: 'Traceback\nAssertionError: 2 != 1\n\n  \n' },
      false,
      'Tests fail: AssertionError: 2 != 1',
    ],
    [
      { kind: 'unavailable', output: 'Tests are not run in the browser preview.' },
      false,
      'Tests are not run in the browser preview.',
    ],
  ] as const)('a version whose tests are %j says its state', (tests, repaired, text) => {
    show({ solutions: { code: solution({ versions: [{ ...version({}, tests), repaired }] }) } });
    expect(screen.getByRole('status').textContent).toBe(text);
  });

  it('a solution error offers Try again; a pending detail offers Redo and Keep this version; Stop while generating', () => {
    const model = show({
      solutions: { code: solution({ error: 'The solution came back empty. Try again.', generating: true }) },
      pendingDetail: { tab: 'code', text: 'n can be 0' },
    });
    expect(screen.getByText('New detail: n can be 0')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Redo' }));
    fireEvent.click(screen.getByRole('button', { name: 'Keep this version' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    fireEvent.click(within(screen.getByLabelText('Code & system design')).getByRole('button', { name: 'Try again' }));
    expect(model.sent).toEqual([
      { kind: 'redo' },
      { kind: 'keepVersion' },
      { kind: 'stop', id: 'code' },
      { kind: 'retryCode', id: 'code' },
    ]);
  });

  it.each([
    [turn({ kind: 'streaming' }), 'Writing…'],
    [turn({ kind: 'cancelled' }), 'Stopped for your next question.'],
    [
      turn({ kind: 'failed', message: 'The answer came back empty. Try again.' }),
      'The answer came back empty. Try again.',
    ],
    [turn({ kind: 'incomplete', missing: ['the points', 'the detail'] }), 'Missing the points and the detail.'],
  ])('a turn in state %#', (shown, text) => {
    show({ selectedID: 'talk', tabs: [code, { ...talk, turns: [shown] }] as InterviewSnapshot['tabs'] });
    expect(screen.getByText('SAY')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText('Why a set? · Screen')).toBeTruthy();
  });

  it('a behavioral answer keeps its support behind Show more', () => {
    const answer = {
      ...emptyTalkAnswer,
      concise: 'I would ask the team first.',
      summary: ['Asked early'],
      expanded: 'It worked.',
    };
    const shown = turn({ kind: 'done' }, { reply: { kind: 'talk', answer } });
    show({ selectedID: 'talk', tabs: [code, { ...talk, turns: [shown] }] as InterviewSnapshot['tabs'] });
    expect(screen.queryByText('Asked early')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show more' }));
    expect(screen.getByText('Asked early')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Show less' })).toBeTruthy();
  });

  it('Enter sends the trimmed question; Shift+Enter and composing do not; Answer this fills the box', async () => {
    const model = show({ selectedID: 'talk', theySaid: 'Tell me about a conflict' });
    const box = screen.getByRole('textbox', { name: 'Ask norvu' });
    const send = screen.getByRole('button', { name: 'Send ↑' });
    expect(send).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Answer this' }));
    expect(box).toHaveProperty('value', 'Answer this: "Tell me about a conflict"');
    fireEvent.keyDown(box, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(box, { key: 'Enter', isComposing: true });
    expect(model.sent).toEqual([]);
    fireEvent.change(box, { target: { value: '  Why this job?  ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(model.sent).toEqual([{ kind: 'ask', id: 'talk', text: 'Why this job?' }]);
    expect(box).toHaveProperty('value', '');
  });

  it('the footer tells the truth about capture protection and toggles screen and listening', () => {
    const model = show({
      listening: { tab: 'code', words: 'assume the' },
      hiddenRefusal: 'Screen protection is unavailable',
      useScreen: true,
    });
    const visible = screen.getByRole('button', { name: 'Visible' });
    expect(visible.getAttribute('title')).toBe('Screen protection is unavailable');
    expect(screen.getByText(/Listening for their next question… assume the/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Screen on' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop listening' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Modes' }), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'New chat' }));
    expect(model.sent).toEqual([
      { kind: 'screen', on: false },
      { kind: 'listen', id: 'code' },
      { kind: 'mode' },
      { kind: 'newChat', id: 'code' },
    ]);
  });

  it('Tab reaches every control: each one is a focusable element of its own', () => {
    show({
      solutions: { code: solution({ versions: [version({ script: 'Say this.' })] }) },
      tray: [{ id: 's1' }],
      theySaid: 'Hi',
    });
    const root = screen.getByTestId('interview');
    const controls = [...root.querySelectorAll<HTMLElement>('button:not([disabled]), textarea, select')];
    expect(controls.length).toBeGreaterThan(15);
    expect(focusableIn(root)).toEqual(expect.arrayContaining(controls));
  });

  it('fades only the background while text stays solid, else the whole window down to 0.2', () => {
    expect(interviewLook({ opacity: 0.5, keepTextSolid: true })).toEqual({ background: 'rgba(27, 27, 30, 0.5)' });
    expect(interviewLook({ opacity: 0.1, keepTextSolid: false })).toMatchObject({ opacity: 0.2 });
  });

  it('moves by its header (and the collector by its own), never by their buttons or the content', () => {
    show();
    const windows = { startWindowMove: vi.fn(async () => undefined) };
    const stop = watchDragRegions(document, windows);
    fireEvent.mouseDown(screen.getByText('norvu', { selector: '.interview-header *' }));
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Behavioral' }));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Close interview window' }));
    fireEvent.mouseDown(screen.getByText('Your solution goes here'));
    expect(windows.startWindowMove).toHaveBeenCalledTimes(1);
    cleanup();
    const collector = Object.assign(new ObservableStore(), {
      state: { phase: 'idle', paused: false, reading: false, count: 0, files: [] } satisfies RepoSnapshot,
      act: () => undefined,
    });
    render(<RepoWindow model={collector} />);
    fireEvent.mouseDown(screen.getByText('Collecting for Code & system design'));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Close collect context' }));
    stop();
    expect(windows.startWindowMove).toHaveBeenCalledTimes(2);
  });
});
