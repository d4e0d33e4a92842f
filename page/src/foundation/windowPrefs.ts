import { localPrefs } from './localPrefs';
import { ObservableStore } from './store';

export interface WindowPrefValues {
  mode: 'off' | 'always' | 'auto';
  talkModel: string;
  codeModel: string;
  keepScreenshots: boolean;
  popupUsesScreen: boolean;
  popupOpacity: number;
  keepTextSolid: boolean;
  clickThrough: boolean;
  panelBackground: 'frosted' | 'clear';
}

export type WindowPrefField = keyof WindowPrefValues;

export const windowPrefKeys: Record<WindowPrefField, string> = {
  mode: 'interviewMode',
  talkModel: 'interviewTalkModel',
  codeModel: 'interviewCodeModel',
  keepScreenshots: 'interviewKeepScreenshots',
  popupUsesScreen: 'popupUsesScreen',
  popupOpacity: 'ideOpacity',
  keepTextSolid: 'keepTextSolid',
  clickThrough: 'clickThrough',
  panelBackground: 'windowBackground',
};

function readOpacity(text: string | undefined): number {
  const value = text === undefined || text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.4;
}

export function readWindowPrefs(get: (key: string) => string | undefined): WindowPrefValues {
  const mode = get(windowPrefKeys.mode);
  return {
    mode: mode === 'off' || mode === 'always' ? mode : 'auto',
    talkModel: get(windowPrefKeys.talkModel) || 'gemini-flash-latest',
    codeModel: get(windowPrefKeys.codeModel) || 'gemini-flash-latest',
    keepScreenshots: get(windowPrefKeys.keepScreenshots) === 'true',
    popupUsesScreen: get(windowPrefKeys.popupUsesScreen) === 'true',
    popupOpacity: readOpacity(get(windowPrefKeys.popupOpacity)),
    keepTextSolid: get(windowPrefKeys.keepTextSolid) !== 'false',
    clickThrough: get(windowPrefKeys.clickThrough) !== 'false',
    panelBackground: get(windowPrefKeys.panelBackground) === 'frosted' ? 'frosted' : 'clear',
  };
}

export class WindowPrefs extends ObservableStore {
  prefs: WindowPrefValues = readWindowPrefs(localPrefs.get);

  set<F extends WindowPrefField>(field: F, value: WindowPrefValues[F]): void {
    this.prefs = { ...this.prefs, [field]: value };
    localPrefs.set(windowPrefKeys[field], String(value));
    this.changed();
  }
}

export const windowPrefs = new WindowPrefs();
