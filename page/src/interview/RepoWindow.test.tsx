// The collector window over its phases, and its commands applied to a collector.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../foundation/store';
import { RepoWindow } from './RepoWindow';
import {
  RepoCommand,
  handleRepoCommand,
  makeRepoSnapshot,
  type RepoModel,
  type RepoSnapshot,
  type RepoWindowSources,
} from './repoWindowModels';

afterEach(cleanup);

class FixedModel extends ObservableStore implements RepoModel {
  sent: RepoCommand[] = [];
  constructor(public state: RepoSnapshot) {
    super();
  }
  act(command: RepoCommand): void {
    this.sent.push(command);
  }
}

const file = (path: string, selected: boolean, fields: Partial<RepoSnapshot['files'][number]> = {}) => ({
  path,
  lineCount: 40,
  missing: [] as [number, number][],
  conflicts: [] as number[],
  hasUnnumberedPages: false,
  selected,
  ...fields,
});

const idle: RepoSnapshot = { phase: 'idle', paused: false, reading: false, count: 0, files: [] };

describe('the collector window', () => {
  it('idle with the collector error says to start a call first, and closes', () => {
    const model = new FixedModel({
      ...idle,
      error: 'Start a call first. Collected files are used only for that call.',
    });
    render(<RepoWindow model={model} />);
    expect(screen.getByRole('alert').textContent).toBe(
      'Start a call first. Collected files are used only for that call.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(model.sent).toEqual([{ kind: 'close' }]);
  });

  it('while collecting shows the count and the target, with Pause and Done', () => {
    const model = new FixedModel({
      ...idle,
      phase: 'collecting',
      count: 3,
      reading: true,
      target: 'a.py',
      paused: true,
    });
    render(<RepoWindow model={model} />);
    expect(screen.getByText('Collecting for Code & system design')).toBeTruthy();
    expect(screen.getByText('Reading the selected app · a.py')).toBeTruthy();
    expect(screen.getByText('3 screens taken · reading…')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Resume' }));
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(model.sent).toEqual([{ kind: 'pause' }, { kind: 'done' }]);
  });

  it('in review ticks files, offers Collect again for doubtful ones, and adds the ticked', () => {
    const model = new FixedModel({
      ...idle,
      phase: 'review',
      files: [
        file('a.py', true, { missing: [[3, 9]], conflicts: [12, 14], hasUnnumberedPages: true }),
        file('b.py', false),
      ],
    });
    render(<RepoWindow model={model} />);
    expect(screen.getByText('2 files, ready to add')).toBeTruthy();
    expect(
      screen.getByText(
        '40 lines · lines 3–9 missing · conflicting lines: 12, 14 · gaps cannot be checked without line numbers',
      ),
    ).toBeTruthy();
    expect(screen.getByText('1 file · 40 lines')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Collect again' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Include b.py' }));
    fireEvent.click(screen.getByRole('button', { name: 'Collect again' }));
    fireEvent.click(screen.getByRole('button', { name: 'Keep collecting' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 file' }));
    expect(model.sent).toEqual([
      { kind: 'select', path: 'b.py', selected: true },
      { kind: 'start', target: 'a.py' },
      { kind: 'start' },
      { kind: 'add' },
    ]);
  });

  it('in review with nothing ticked the footer button is Close', () => {
    render(<RepoWindow model={new FixedModel({ ...idle, phase: 'review', files: [file('b.py', false)] })} />);
    expect(screen.getByRole('button', { name: 'Close' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Add/ })).toBeNull();
  });
});

describe('collector commands', () => {
  it('drops ill-typed commands and applies the rest, hiding the window after add', () => {
    expect(RepoCommand.safeParse({ kind: 'select', path: 'a' }).success).toBe(false);
    const collector = {
      phase: 'review' as const,
      paused: false,
      reading: false,
      count: 2,
      error: undefined,
      target: undefined,
      preview: {
        files: [{ path: 'a.py', text: 'x', missing: [], conflicts: [], hasUnnumberedPages: false, lineCount: 1 }],
      },
      selected: new Set(['a.py']),
      start: vi.fn(),
      togglePause: vi.fn(),
      done: vi.fn(async () => undefined),
      setSelected: vi.fn(),
      add: vi.fn(),
      subscribe: () => () => undefined,
    };
    const sources = { collector, windows: { hideRepo: vi.fn(async () => undefined) } } as unknown as RepoWindowSources;
    expect(makeRepoSnapshot(sources).files).toEqual([
      { path: 'a.py', lineCount: 1, missing: [], conflicts: [], hasUnnumberedPages: false, selected: true },
    ]);
    handleRepoCommand(sources, { kind: 'start', target: 'a.py' });
    handleRepoCommand(sources, { kind: 'add' });
    expect(collector.start).toHaveBeenCalledWith('a.py');
    expect(collector.add).toHaveBeenCalled();
    expect(sources.windows.hideRepo).toHaveBeenCalled();
  });
});
