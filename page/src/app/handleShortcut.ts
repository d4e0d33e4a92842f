import type { AppContext } from './context';

type ShortcutContext = Pick<
  AppContext,
  'adapter' | 'busy' | 'live' | 'navigation' | 'interview' | 'prefs' | 'windowPrefs'
>;

const OPACITY_STEP = 0.1;

function stepped(value: number, step: number): number {
  return Math.min(1, Math.max(0, Math.round((value + step) * 100) / 100));
}

async function togglePanel({ adapter }: ShortcutContext): Promise<void> {
  if (await adapter.panelVisible()) await adapter.hidePanel();
  else await adapter.showPanel();
}

async function interviewStep(context: ShortcutContext, step: number): Promise<void> {
  if (await context.adapter.interviewVisible()) {
    context.windowPrefs.set('popupOpacity', stepped(context.windowPrefs.prefs.popupOpacity, step));
  } else {
    context.prefs.set('panelOpacity', stepped(context.prefs.prefs.panelOpacity, step));
  }
}

/** The native "shortcut" event: a global shortcut's action. Nothing happens while the page is busy. */
export async function handleShortcut(context: ShortcutContext, action: string): Promise<void> {
  if (context.busy.active) return;
  const { adapter, live, navigation, interview } = context;
  const showPanelWhileRecording = async () => {
    if (navigation.recording) await adapter.showPanel();
  };
  switch (action) {
    case 'suggest':
      if (!live.isListening) return;
      await adapter.showPanel();
      await live.suggestNow();
      return;
    case 'toggleRecording':
      if (navigation.recording) await live.stop();
      else await navigation.start(navigation.liveMeeting);
      return;
    case 'togglePanel':
      return togglePanel(context);
    case 'bookmark':
      live.bookmark();
      return;
    case 'toggleInterview':
      if (await adapter.interviewVisible()) await adapter.hideInterview();
      else await adapter.showInterview();
      return;
    case 'interviewScreen':
      interview.turnOn();
      await showPanelWhileRecording();
      interview.addScreen();
      return;
    case 'interviewSolve':
      interview.turnOn();
      await showPanelWhileRecording();
      interview.solve();
      return;
    case 'interviewLength':
      interview.cycleLength();
      return;
    case 'interviewRedo':
      interview.redo();
      return;
    case 'interviewMoreSolid':
      return interviewStep(context, OPACITY_STEP);
    case 'interviewMoreTransparent':
      return interviewStep(context, -OPACITY_STEP);
  }
}
