import { describe, expect, it, vi } from 'vitest';
import type { CalendarEvent } from '../library/record';
import type { TrayAction } from '../foundation/records';
import { handleShortcut } from './handleShortcut';
import type { Page } from './navigator';
import { handleTrayAction } from './handleTrayAction';
import { fakeContext } from './testing/fakeContext';

const event: CalendarEvent = {
  id: 'ev1',
  title: 'Acme',
  start: new Date('2030-01-01T10:00:00Z'),
  end: new Date('2030-01-01T10:30:00Z'),
  attendees: [],
};

describe('while the page is busy', () => {
  it.each(['suggest', 'toggleRecording', 'togglePanel', 'bookmark', 'interviewMoreSolid'])(
    'the shortcut %s does nothing',
    async (action) => {
      const context = fakeContext();
      context.busy.set(true);
      context.live.set({ status: { kind: 'listening', since: 0 } });
      const showPanel = vi.spyOn(context.adapter, 'showPanel');
      const opacity = context.prefs.prefs.panelOpacity;
      await handleShortcut(context, action);
      expect([
        showPanel.mock.calls.length,
        context.live.stop.mock.calls.length,
        context.live.bookmark.mock.calls.length,
      ]).toEqual([0, 0, 0]);
      expect(context.prefs.prefs.panelOpacity).toBe(opacity);
    },
  );

  it.each([{ kind: 'settings' }, { kind: 'openHome' }, { kind: 'newNote' }, { kind: 'nothing' }])(
    'the tray action %j neither navigates nor shows the main window',
    async (action) => {
      const context = fakeContext();
      context.busy.set(true);
      const showMain = vi.spyOn(context.adapter, 'showMain');
      await handleTrayAction(context, action);
      expect(context.navigation.page).toEqual({ kind: 'home' });
      expect(showMain).not.toHaveBeenCalled();
    },
  );
});

describe('handleShortcut', () => {
  it('"suggest" while not recording does nothing and shows no panel', async () => {
    const context = fakeContext();
    const showPanel = vi.spyOn(context.adapter, 'showPanel');
    await handleShortcut(context, 'suggest');
    expect([showPanel.mock.calls.length, context.live.suggestNow.mock.calls.length]).toEqual([0, 0]);
    context.live.set({ status: { kind: 'listening', since: 0 } });
    await handleShortcut(context, 'suggest');
    expect([showPanel.mock.calls.length, context.live.suggestNow.mock.calls.length]).toEqual([1, 1]);
  });

  it('"toggleRecording" stops a recording that is starting, and starts one otherwise', async () => {
    const context = fakeContext();
    context.live.set({ status: { kind: 'preparing', step: 'Connecting to speech' } });
    await handleShortcut(context, 'toggleRecording');
    expect([context.live.stop.mock.calls.length, context.live.start.mock.calls.length]).toEqual([1, 0]);
    context.live.set({ status: { kind: 'idle' } });
    await handleShortcut(context, 'toggleRecording');
    expect(context.live.start).toHaveBeenCalledOnce();
  });

  it('opacity steps go to the interview window when it shows, else to the panel, clamped', async () => {
    const context = fakeContext();
    context.prefs.set('panelOpacity', 0.96);
    await handleShortcut(context, 'interviewMoreSolid');
    expect(context.prefs.prefs.panelOpacity).toBe(1);
    await context.adapter.showInterview();
    context.windowPrefs.set('popupOpacity', 0.4);
    await handleShortcut(context, 'interviewMoreTransparent');
    expect(context.windowPrefs.prefs.popupOpacity).toBe(0.3);
    expect(context.prefs.prefs.panelOpacity).toBe(1);
  });
});

describe('handleTrayAction', () => {
  it.each<[TrayAction, Page]>([
    [
      { kind: 'openEvent', id: 'ev1' },
      { kind: 'meeting', meeting: { kind: 'event', event } },
    ],
    [{ kind: 'openEvent', id: 'gone' }, { kind: 'chat' }],
    [{ kind: 'settings' }, { kind: 'settings' }],
    [{ kind: 'openLive' }, { kind: 'meeting', meeting: { kind: 'live' } }],
    [{ kind: 'connectCalendar' }, { kind: 'home' }],
    [{ kind: 'somethingNew' }, { kind: 'chat' }],
  ])('%j opens %j and shows the main window', async (action, page) => {
    const context = fakeContext();
    context.calendar.set([event]);
    context.navigation.replace({ kind: 'chat' });
    const showMain = vi.spyOn(context.adapter, 'showMain');
    await handleTrayAction(context, action);
    expect(context.navigation.page).toEqual(page);
    expect(showMain).toHaveBeenCalled();
  });

  it('"connectCalendar" opens only an https address from the server', async () => {
    const context = fakeContext();
    const openURL = vi.spyOn(context.adapter, 'openURL').mockResolvedValue();
    context.calendar.connectUrl = 'javascript:alert(1)';
    await handleTrayAction(context, { kind: 'connectCalendar' });
    expect(openURL).not.toHaveBeenCalled();
    context.calendar.connectUrl = 'https://getnorvu.com/account#calendar';
    await handleTrayAction(context, { kind: 'connectCalendar' });
    expect(openURL).toHaveBeenCalledWith('https://getnorvu.com/account#calendar');
  });
});
