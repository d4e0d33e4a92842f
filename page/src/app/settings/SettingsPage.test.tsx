import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import { SettingsPage } from './SettingsPage';

afterEach(cleanup);

function renderSettings() {
  const context = fakeContext();
  render(
    <AppProvider context={context}>
      <SettingsPage />
    </AppProvider>,
  );
  return context;
}

describe('SettingsPage', () => {
  it('start at log-in: a refusal of the shell puts the switch back and says why', async () => {
    const context = renderSettings();
    vi.spyOn(context.adapter, 'setOpenAtLogin').mockRejectedValue('autostart folder is read-only');
    fireEvent.click(screen.getByRole('switch', { name: 'Open at login' }));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      "Couldn't change start at login: autostart folder is read-only",
    );
    expect(context.prefs.prefs.openAtLogin).toBe(false);
    expect(screen.getByRole('switch', { name: 'Open at login' }).getAttribute('aria-checked')).toBe('false');
  });

  it('"Copy message" says "Copied" only when the clipboard took the text', async () => {
    const context = renderSettings();
    const copy = vi.spyOn(context.adapter, 'copy').mockResolvedValue(false);
    fireEvent.click(screen.getByRole('button', { name: 'Copy message' }));
    expect(await screen.findByText("Couldn't copy. Select the text and copy it yourself.")).toBeTruthy();
    expect(screen.queryByText('Copied')).toBeNull();
    copy.mockResolvedValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Copy message' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Copied'));
    expect(screen.queryByText("Couldn't copy. Select the text and copy it yourself.")).toBeNull();
    expect(copy).toHaveBeenLastCalledWith(context.prefs.prefs.meetingDisclosure.trim());
  });

  it('changing the transcription language takes it out of the extra languages', () => {
    const context = renderSettings();
    context.prefs.set('language', 'en');
    context.prefs.set('extraLocales', '["fr","de"]');
    fireEvent.change(screen.getByRole('combobox', { name: 'Transcription language' }), { target: { value: 'fr' } });
    expect([context.prefs.prefs.language, context.prefs.prefs.extraLocales]).toEqual(['fr', '["de"]']);
  });
});
