// The panel window's facilities as the browser preview has them: every call succeeds and does nothing.
import type { PanelWindows } from '../panel/PanelWindow';

export const browserPanelWindows: PanelWindows = {
  kind: 'browser',
  setClickThroughRegions: async () => undefined,
  setPanelFrosted: async () => undefined,
  setPanelPill: async () => undefined,
  hidePanel: async () => undefined,
  showMain: async () => undefined,
  copy: async () => true,
};
