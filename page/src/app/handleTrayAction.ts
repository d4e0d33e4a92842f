import { openServerLink } from '../foundation/serverLinks';
import type { TrayAction } from '../foundation/records';
import type { AppContext } from './context';
import { handleShortcut } from './handleShortcut';

type TrayContext = Pick<
  AppContext,
  'adapter' | 'busy' | 'live' | 'navigation' | 'interview' | 'prefs' | 'windowPrefs' | 'calendar' | 'updater'
>;

async function act(context: TrayContext, action: TrayAction): Promise<void> {
  const { navigation, calendar } = context;
  switch (action.kind) {
    case 'openEvent': {
      const event = calendar.events.find((candidate) => candidate.id === action.id);
      if (event) navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } });
      return;
    }
    case 'openLive':
      navigation.open({ kind: 'meeting', meeting: navigation.liveMeeting });
      return;
    case 'openHome':
      navigation.open({ kind: 'home' });
      return;
    case 'newNote':
      navigation.newNote();
      return;
    case 'toggleRecording':
    case 'togglePanel':
      await handleShortcut(context, action.kind);
      return;
    case 'settings':
      navigation.open({ kind: 'settings' });
      return;
    case 'connectCalendar':
      // The address comes from the server: only https is opened.
      if (!calendar.connectUrl || !(await openServerLink(calendar.connectUrl, context.adapter.openURL))) {
        navigation.open({ kind: 'home' });
      }
      return;
    case 'checkUpdates':
      navigation.open({ kind: 'settings' });
      void context.updater.check(false);
      return;
  }
}

/** The native "tray-action" event. While the page is busy nothing happens; else the main window shows after it. */
export async function handleTrayAction(context: TrayContext, action: TrayAction): Promise<void> {
  if (context.busy.active) return;
  try {
    await act(context, action);
  } finally {
    await context.adapter.showMain().catch(() => undefined);
  }
}
