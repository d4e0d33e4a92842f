import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { watchDragRegions } from '../../foundation/dragRegion';
import { ObservableStore } from '../../foundation/store';
import { received, typed, syncedDraft } from './draftText';
import type { PanelModel } from './panelModels';
import { handlePanelCommand, type PanelSources } from './panelSnapshot';
import { initialPanelState, readPanelCommand, type PanelCommand, type PanelSnapshot } from './panelState';
import { PanelWindow, panelLook } from './PanelWindow';
import { browserPanelWindows } from '../testing/panelWindows';
import { panelTexts as t } from './panelTexts';

/**
 * The main page behind a panel window: it applies each command at once, and its snapshots reach the
 * panel 80–200 ms later, in the order they were sent, as over the window channels.
 */
class LatePanel extends ObservableStore implements PanelModel {
  state: PanelSnapshot;
  /** The main page's own copy. */
  main: PanelSnapshot;
  private delivered = 0;
  private seed = 7;

  constructor(start: Partial<PanelSnapshot>) {
    super();
    this.main = { ...initialPanelState, ...start };
    this.state = this.main;
  }

  act(command: PanelCommand): void {
    if (command.kind === 'setNotes') this.main = { ...this.main, notes: command.text };
    if (command.kind === 'setBrief') this.main = { ...this.main, brief: command.text };
    if (command.kind === 'dismiss') this.main = { ...this.main, suggestion: { kind: 'none' } };
    if (command.kind === 'dismissNudge') this.main = { ...this.main, nudge: undefined };
    this.send();
  }

  /** A change made in the main page (a bookmark), sent like any other. */
  change(fields: Partial<PanelSnapshot>): void {
    this.main = { ...this.main, ...fields };
    this.send();
  }

  private send(): void {
    const snapshot = this.main;
    this.seed = (this.seed * 1103515245 + 12345) % 2 ** 31;
    const at = Math.max(this.delivered, Date.now() + 80 + (this.seed % 121));
    this.delivered = at;
    setTimeout(() => {
      this.state = snapshot;
      this.changed();
    }, at - Date.now());
  }
}

const windows = browserPanelWindows;

const recording: Partial<PanelSnapshot> = {
  recording: true,
  status: { kind: 'listening', since: Date.now() },
  title: 'Acme renewal',
};

function typeFast(field: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  for (const ch of text) {
    fireEvent.change(field, { target: { value: field.value + ch } });
    act(() => void vi.advanceTimersByTime(35));
  }
}

function settle(): void {
  act(() => void vi.advanceTimersByTime(1_000));
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('typing in the panel while snapshots lag behind', () => {
  it('keeps every key of My notes, caret at the end, and the main page ends with the same text', () => {
    const model = new LatePanel(recording);
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    fireEvent.click(screen.getByRole('tab', { name: 'My notes' }));
    const notes = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'My notes' });
    const text = 'Budget owner is Dana; renewal due March.';
    typeFast(notes, text);
    expect(notes.value).toBe(text);
    settle();
    expect(notes.value).toBe(text);
    expect(notes.selectionStart).toBe(text.length);
    expect(model.main.notes).toBe(text);
  });

  it('keeps the brief typed, and its bar stays while focused even when a suggestion arrives', () => {
    const model = new LatePanel(recording);
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    const brief = screen.getByRole<HTMLInputElement>('textbox', { name: 'Brief' });
    brief.focus();
    fireEvent.focus(brief);
    typeFast(brief, 'Renew for two');
    model.change({ suggestion: { kind: 'thinking', question: 'What about price?' } });
    typeFast(brief, ' years');
    settle();
    expect(screen.getByRole<HTMLInputElement>('textbox', { name: 'Brief' }).value).toBe('Renew for two years');
    expect(model.main.brief).toBe('Renew for two years');
  });

  it('keeps both the typing and a bookmark that lands mid-typing', () => {
    const model = new LatePanel(recording);
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    fireEvent.click(screen.getByRole('tab', { name: 'My notes' }));
    const notes = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'My notes' });
    typeFast(notes, 'Send the deck');
    // The main page appends the bookmark to the notes it has, which lag behind the typing.
    model.change({ notes: `${model.main.notes}\n- 01:05 Important: Them: When can we start?` });
    typeFast(notes, ' today');
    settle();
    // The bookmark joins the notes where they ended when it landed; every key typed is still there.
    const bookmark = '\n- 01:05 Important: Them: When can we start?';
    expect(notes.value).toContain(bookmark);
    expect(notes.value.replace(bookmark, '')).toBe('Send the deck today');
    expect(model.main.notes).toBe(notes.value);
  });
});

describe("a call's recovery copy that cannot be written", () => {
  it('is an alert while recording and after the stop, and goes once the copy is written', () => {
    const copyError = "Couldn't write this call's recovery copy: No space left on device (os error 28).";
    const model = new LatePanel({ ...recording, copyError });
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    expect(screen.getByRole('alert').textContent).toBe(copyError);
    model.change({ recording: false, status: { kind: 'idle' }, unsavedCall: true });
    settle();
    expect(screen.getByText(t.notSaved)).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(copyError);
    model.change({ copyError: undefined });
    settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('moving the panel', () => {
  it("starts from a press on its header, not from one on the header's buttons", () => {
    render(<PanelWindow model={new LatePanel(recording)} standalone={false} windows={windows} />);
    const move = { startWindowMove: vi.fn(async () => undefined) };
    const stop = watchDragRegions(document, move);
    fireEvent.mouseDown(document.querySelector('.panel-title') as Element);
    fireEvent.mouseDown(screen.getByRole('button', { name: /^Close the panel/ }));
    stop();
    expect(move.startWindowMove).toHaveBeenCalledTimes(1);
  });
});

describe('the pill', () => {
  it('takes focus when the panel shrinks to it, and gives it back to Minimize on the way back', () => {
    render(<PanelWindow model={new LatePanel(recording)} standalone={false} windows={windows} />);
    fireEvent.click(screen.getByRole('button', { name: /^Minimize to the pill/ }));
    const pill = screen.getByRole('button', { name: 'Bring the panel back' });
    expect(document.activeElement).toBe(pill);
    fireEvent.click(pill);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: /^Minimize to the pill/ }));
  });
});

describe('draft texts', () => {
  it('takes an outside replacement, and an echo of an older send never rolls the text back', () => {
    let draft = typed(typed(syncedDraft, 'a'), 'ab');
    expect(received(draft, 'a').draft.text).toBe('ab');
    draft = received(draft, 'ab').draft;
    expect(draft.sent).toEqual([]);
    draft = typed(draft, 'abc');
    expect(received(draft, 'New brief').draft).toEqual({ text: 'New brief', sent: [] });
  });
});

describe('panelLook', () => {
  it.each([
    [{ opacity: 0.1, keepTextSolid: false }, 0.2, 'rgba(30, 30, 32, 1)'],
    [{ opacity: 0.6, keepTextSolid: false }, 0.6, 'rgba(30, 30, 32, 1)'],
    // Solid text keeps a background it reads on over any desktop.
    [{ opacity: 0.6, keepTextSolid: true }, 1, 'rgba(30, 30, 32, 0.85)'],
    [{ opacity: 0.95, keepTextSolid: true }, 1, 'rgba(30, 30, 32, 0.95)'],
  ])('%j draws at %d on %s', (prefs, opacity, background) => {
    expect(panelLook({ panelBackground: 'clear', ...prefs })).toEqual({ opacity, background });
  });
});

describe('the answer card', () => {
  const showing: PanelSnapshot['suggestion'] = {
    kind: 'showing',
    done: true,
    question: 'How does the pilot work?',
    suggestion: { say: 'Two weeks on your data.', more: 'We set it up together.', notes: [], sources: [], code: '' },
  };

  it('reads 2/3 after browsing back once, copies the expanded answer as one text, and says so when the clipboard refused it', async () => {
    const model = new LatePanel({ ...recording, suggestion: showing, shownCount: 3, historyIndex: 1 });
    const copy = vi.fn(async () => false);
    render(<PanelWindow model={model} standalone={false} windows={{ ...windows, copy }} />);
    expect(screen.getByText('2/3')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Expand' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    });
    expect(copy).toHaveBeenCalledWith('Two weeks on your data. We set it up together.');
    expect(screen.getByRole('button', { name: "Couldn't copy" })).toBeTruthy();
  });

  // Focus moves once the snapshot's redraw has settled: the timers and then the page's own reactions.
  const settleAll = () => act(async () => void vi.advanceTimersByTime(1_000));

  it('hands focus on to what is left once dismissed, and leaves it where the user went meanwhile', async () => {
    const nudge = { kind: 'unanswered' as const, message: 'They asked about pricing.' };
    const model = new LatePanel({ ...recording, suggestion: showing, nudge });
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    const dismiss = screen.getByRole('button', { name: 'Dismiss' });
    dismiss.focus();
    fireEvent.click(dismiss);
    expect(document.activeElement).toBe(dismiss);
    await settleAll();
    expect(screen.queryByRole('region', { name: 'Suggestion' })).toBeNull();
    // The brief bar is back in the card's place and takes focus.
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Brief' }));

    const dismissNudge = screen.getByRole('button', { name: t.dismissNudge });
    dismissNudge.focus();
    fireEvent.click(dismissNudge);
    const outside = document.body.appendChild(document.createElement('button'));
    outside.focus();
    await settleAll();
    expect(document.activeElement).toBe(outside);
    outside.remove();

    // A dismiss that did not come from focus in the panel moves nothing.
    model.change({ suggestion: showing });
    await settleAll();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await settleAll();
    expect(document.activeElement).toBe(document.body);
  });
});

describe('panel commands', () => {
  it('do nothing while the page is busy, and pinning sets the preference and the window', () => {
    const set = vi.fn();
    const setPanelPinned = vi.fn(async () => undefined);
    const bookmark = vi.fn();
    const busy = { active: true };
    const sources = {
      live: { bookmark },
      meeting: {},
      prefs: { prefs: {}, set },
      windowPrefs: { prefs: {} },
      knowledge: {},
      busy,
      windows: { setPanelPinned },
      stores: [],
    } as unknown as PanelSources;
    handlePanelCommand(sources, { kind: 'bookmark' });
    handlePanelCommand(sources, { kind: 'setPinned', pinned: false });
    expect(bookmark).not.toHaveBeenCalled();
    expect(set).not.toHaveBeenCalled();
    busy.active = false;
    handlePanelCommand(sources, { kind: 'bookmark' });
    handlePanelCommand(sources, { kind: 'setPinned', pinned: false });
    expect(bookmark).toHaveBeenCalledTimes(1);
    expect(set).toHaveBeenCalledWith('panelPinned', false);
    expect(setPanelPinned).toHaveBeenCalledWith(false);
  });

  it.each([
    [{ kind: 'browse', step: -1 }, true],
    [{ kind: 'browse', step: 2 }, false],
    [{ kind: 'refine', refinement: 'Shorter' }, true],
    [{ kind: 'refine', refinement: 'Louder' }, false],
    [{ kind: 'setNotes' }, false],
    ['stop', false],
  ])('reads %j: %s', (payload, reads) => {
    expect(readPanelCommand(payload) !== undefined).toBe(reads);
  });
});
