import { localPrefs } from './localPrefs';
import { defaultSpeechLanguage } from './languages';
import { ObservableStore } from './store';

export const PREFS_KEY = 'norvu.prefs';

export const defaultMeetingDisclosure =
  "I'd like to use norvu to transcribe this meeting and help me with notes and suggestions. Relevant meeting content is processed by AI services. Is everyone comfortable with that?";

export interface Prefs {
  model: string;
  webSearch: boolean;
  liveAssistant: boolean;
  profileName: string;
  profileRole: string;
  profileCompany: string;
  profileCompanyAbout: string;
  notesLanguage: string;
  meetingDisclosure: string;
  respondToEverything: boolean;
  hideFromCapture: boolean;
  panelOpacity: number;
  panelPinned: boolean;
  openAtLogin: boolean;
  language: string;
  extraLocales: string;
  autoListen: boolean;
  meetingReminder: boolean;
  serverURL?: string;
  pack?: string;
  persona?: string;
}

export type PrefKey = keyof Prefs;

export function defaultPrefs(browserLanguage?: string): Prefs {
  return {
    model: 'gemini-flash-lite-latest',
    webSearch: false,
    liveAssistant: true,
    profileName: '',
    profileRole: '',
    profileCompany: '',
    profileCompanyAbout: '',
    notesLanguage: '',
    meetingDisclosure: defaultMeetingDisclosure,
    respondToEverything: true,
    hideFromCapture: true,
    panelOpacity: 0.92,
    panelPinned: true,
    openAtLogin: false,
    language: defaultSpeechLanguage(browserLanguage),
    extraLocales: '[]',
    autoListen: true,
    meetingReminder: true,
  };
}

type Check = (value: unknown) => boolean;
const isText: Check = (value) => typeof value === 'string';
const isFlag: Check = (value) => typeof value === 'boolean';
const isOpacity: Check = (value) => typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 1;

// A stored value of the wrong type would otherwise travel on into commands and
// model requests; each key falls back to its default on its own instead.
const checks: Record<PrefKey, Check> = {
  model: isText,
  webSearch: isFlag,
  liveAssistant: isFlag,
  profileName: isText,
  profileRole: isText,
  profileCompany: isText,
  profileCompanyAbout: isText,
  notesLanguage: isText,
  meetingDisclosure: isText,
  respondToEverything: isFlag,
  hideFromCapture: isFlag,
  panelOpacity: isOpacity,
  panelPinned: isFlag,
  openAtLogin: isFlag,
  language: isText,
  extraLocales: isText,
  autoListen: isFlag,
  meetingReminder: isFlag,
  serverURL: isText,
  pack: isText,
  persona: isText,
};

const prefKeys = Object.keys(checks) as PrefKey[];

function isPrefKey(key: string): key is PrefKey {
  return Object.hasOwn(checks, key);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface NormalizedPrefs {
  prefs: Prefs;
  /** Stored keys this version does not know, written back untouched. */
  unknown: Record<string, unknown>;
}

export function normalizePrefs(stored: unknown, browserLanguage?: string): NormalizedPrefs {
  const prefs: Prefs = defaultPrefs(browserLanguage);
  const unknown: Record<string, unknown> = {};
  const source = isPlainObject(stored) ? stored : {};
  for (const [key, value] of Object.entries(source)) {
    if (key === 'autoSuggest') continue;
    if (!isPrefKey(key)) {
      unknown[key] = value;
    } else if (checks[key](value)) {
      (prefs as unknown as Record<string, unknown>)[key] = value;
    }
  }
  // The older name of liveAssistant still counts when the new one is missing.
  if ((source.liveAssistant === undefined || source.liveAssistant === null) && isFlag(source.autoSuggest)) {
    prefs.liveAssistant = source.autoSuggest as boolean;
  }
  return { prefs, unknown };
}

function readStored(): unknown {
  const text = localPrefs.get(PREFS_KEY) ?? '{}';
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

export class PrefsStore extends ObservableStore {
  prefs: Prefs;
  private readonly unknown: Record<string, unknown>;

  constructor(browserLanguage: string | undefined = typeof navigator === 'undefined' ? undefined : navigator.language) {
    super();
    const loaded = normalizePrefs(readStored(), browserLanguage);
    this.prefs = loaded.prefs;
    this.unknown = loaded.unknown;
  }

  set<K extends PrefKey>(key: K, value: Prefs[K]): void {
    const next: Prefs = { ...this.prefs, [key]: value };
    if (value === undefined) delete next[key];
    this.prefs = next;
    const stored: Record<string, unknown> = { ...this.unknown };
    for (const name of prefKeys) if (next[name] !== undefined) stored[name] = next[name];
    localPrefs.set(PREFS_KEY, JSON.stringify(stored));
    this.changed();
  }
}

export const prefsStore = new PrefsStore();
