import { afterEach, describe, expect, it, vi } from 'vitest';
import { STARTED_EVENT, startMainWindow } from './startMainWindow';
import { fakeContext } from './testing/fakeContext';

const never = () => new Promise<void>(() => undefined);

describe('startMainWindow', () => {
  afterEach(() => vi.useRealTimers());

  it('a hanging interview start-up and a failing step still leave Quit, shortcuts, tray, links and timers working', async () => {
    vi.useFakeTimers();
    const context = fakeContext();
    context.interview.start = vi.fn(never);
    context.features.wireCallDetection = vi.fn(() => {
      throw new Error('no rules');
    });
    context.shortcuts.start = vi.fn(never);
    const updateTray = vi.spyOn(context.adapter, 'updateTray');
    const started = startMainWindow(context);
    await vi.advanceTimersByTimeAsync(10);

    context.bus.emit('quit-requested', undefined);
    expect(context.quit.requestQuit).toHaveBeenCalledOnce();
    context.bus.emit('tray-action', { kind: 'settings' });
    await vi.advanceTimersByTimeAsync(10);
    expect(context.navigation.page).toEqual({ kind: 'settings' });
    context.bus.emit('shortcut', 'toggleRecording');
    await vi.advanceTimersByTimeAsync(10);
    expect(context.live.start).toHaveBeenCalledOnce();

    await started;
    expect(context.calendar.start).toHaveBeenCalledOnce();
    expect(context.appInfo.versionLabel).toBe('0.1.0-preview');
    await vi.advanceTimersByTimeAsync(300);
    expect(updateTray).toHaveBeenCalled();
    const sends = updateTray.mock.calls.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(updateTray.mock.calls.length).toBe(sends + 1);
  });

  it('resolves even when loading the stored data never settles; the quiet update check comes 10 s later', async () => {
    vi.useFakeTimers();
    const context = fakeContext();
    context.library.reload = vi.fn(never);
    const check = vi.spyOn(context.updater, 'check');
    let done = false;
    void startMainWindow(context).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(19_000);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1_100);
    expect(done).toBe(true);
    expect(context.calendar.start).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(9_800);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(300);
    expect(check.mock.calls).toEqual([[true]]);
  });

  it('reads the saved calls from the start, without waiting for the configuration', async () => {
    const context = fakeContext();
    context.adapter.config = vi.fn(() => new Promise<never>(() => undefined));
    context.library.reload = vi.fn(never);
    void startMainWindow(context);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(context.library.reload).toHaveBeenCalledOnce();
  });

  it('says its start is over once the saved calls are listed, not before', async () => {
    const context = fakeContext();
    let listed = () => {};
    context.library.reload = vi.fn(() => new Promise<void>((resolve) => (listed = resolve)));
    const started = vi.fn();
    window.addEventListener(STARTED_EVENT, started);
    try {
      void startMainWindow(context);
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(started).not.toHaveBeenCalled();
      expect(context.features.prepareQuickFind).not.toHaveBeenCalled();
      listed();
      await vi.waitFor(() => expect(started).toHaveBeenCalledOnce());
      // Quick find learns the list at once; the chat's index is made once the start is over.
      expect(context.features.prepareQuickFind).toHaveBeenCalledOnce();
      expect(context.features.prepareSearch).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener(STARTED_EVENT, started);
    }
  });

  it('capture protection shows the refusal and keeps the preference; saved calls reach the navigation', async () => {
    const context = fakeContext();
    await startMainWindow(context);
    await vi.waitFor(() => expect(context.captureProtection.error).toBe('Screen protection is unavailable'));
    expect(context.prefs.prefs.hideFromCapture).toBe(true);
    expect(context.captureProtection.active).toBe(false);
    context.prefs.set('hideFromCapture', false);
    await vi.waitFor(() => expect(context.captureProtection.error).toBeUndefined());

    context.navigation.replace({ kind: 'meeting', meeting: { kind: 'live' } });
    const call = { id: 'C1', event: undefined } as unknown as Parameters<
      NonNullable<typeof context.live.onCallSaved>
    >[0];
    context.live.onCallSaved?.(call);
    expect(context.navigation.page).toEqual({ kind: 'meeting', meeting: { kind: 'call', id: 'C1' } });
    expect(context.features.summarize).toHaveBeenCalledWith(call);
  });
});
