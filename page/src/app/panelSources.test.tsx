import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../foundation/store';
import { NOTES_UNREADABLE } from '../library/calls';
import { newCall } from '../library/record';
import type { PanelModel } from '../live/panel/panelModels';
import { initialPanelState, type PanelCommand, type PanelSnapshot } from '../live/panel/panelState';
import { PanelWindow } from '../live/panel/PanelWindow';
import { browserPanelWindows } from '../live/testing/panelWindows';
import { PanelChatFollower, panelMeeting, type PanelSourceDeps } from './panelSources';
import { fakeContext } from './testing/fakeContext';

afterEach(cleanup);

class StillPanel extends ObservableStore implements PanelModel {
  readonly act = vi.fn((_command: PanelCommand) => undefined);
  constructor(readonly state: PanelSnapshot) {
    super();
  }
}

const windows = browserPanelWindows;

const call = newCall({ id: 'C1', title: 'Acme renewal', startedAt: new Date('2026-03-09T10:00:00Z'), notes: 'n' });

describe('the panel after a saved call', () => {
  // While notes are written again, the error of the earlier try is still in the library.
  it.each([
    ['writing', true, NOTES_UNREADABLE, ['norvu is writing the notes for Acme renewal.']],
    ['written', false, undefined, ['The notes for Acme renewal are ready.']],
    ['failed', false, NOTES_UNREADABLE, ["norvu couldn't write the notes for Acme renewal.", NOTES_UNREADABLE]],
  ] as const)('notes %s: says so and keeps "Open the notes"', (what, writing, error, texts) => {
    const context = fakeContext([call]);
    context.live.set({ lastSavedCall: call });
    if (writing) context.library.summarizing.add('C1');
    if (error !== undefined) context.library.errors.set('C1', error);
    // Of the panel's sources the saved call reads the controller, the navigation and the library.
    const saved = panelMeeting(context as unknown as PanelSourceDeps, new PanelChatFollower()).saved();

    const model = new StillPanel({ ...initialPanelState, ...(saved && { saved }) });
    render(<PanelWindow model={model} standalone={false} windows={windows} />);
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText('The notes for Acme renewal are ready.') !== null).toBe(what === 'written');
    expect(screen.queryByRole('alert')?.textContent).toBe(what === 'failed' ? NOTES_UNREADABLE : undefined);
    fireEvent.click(screen.getByRole('button', { name: 'Open the notes' }));
    expect(model.act).toHaveBeenCalledWith({ kind: 'openCall', id: 'C1' });
  });
});
