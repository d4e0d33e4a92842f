import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AppProvider } from './appReact';
import { MainBanners } from './MainBanners';
import { fakeContext } from './testing/fakeContext';

afterEach(cleanup);

describe('the save banner', () => {
  it('a quit stopped by an unsaved call offers "Retry save" and "Quit anyway" with its tip', () => {
    const context = fakeContext();
    context.live.set({
      pendingCallID: 'c1',
      status: { kind: 'failed', message: 'Could not save the call. Disk full' },
    });
    context.quitBlock.set(true);
    render(
      <AppProvider context={context}>
        <MainBanners />
      </AppProvider>,
    );
    expect(screen.getByRole('alert').textContent).toContain('Could not save the call. Disk full');
    const quitAnyway = screen.getByRole('button', { name: 'Quit anyway' });
    expect(quitAnyway.getAttribute('title')).toBe('The partly saved call stays on disk');
    fireEvent.click(screen.getByRole('button', { name: 'Retry save' }));
    fireEvent.click(quitAnyway);
    expect(context.live.retrySave).toHaveBeenCalledOnce();
    expect(context.quit.quitAnyway).toHaveBeenCalledOnce();
  });

  it('a quit stopped by a failed flush shows its text and "Quit anyway" only, until the next quit', () => {
    const context = fakeContext();
    render(
      <AppProvider context={context}>
        <MainBanners />
      </AppProvider>,
    );
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => context.quitBlock.set(false, 'Could not save your edits: Saving took too long.'));
    expect(screen.getByRole('alert').className).toContain('banner');
    expect(screen.getByRole('alert').textContent).toContain('Could not save your edits: Saving took too long.');
    expect(screen.queryByRole('button', { name: 'Retry save' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Quit anyway' }).getAttribute('title')).toBeNull();
  });
});
