import { adapter } from './adapter';
import type { Adapter } from './adapterTypes';
import { acceleratorOf, type KeyPress } from './accelerator';
import { localPrefs } from './localPrefs';
import type { Binding, InterviewAction } from './records';
import { ObservableStore } from './store';

export const SHORTCUTS_KEY = 'interviewShortcuts';
export const REGISTER_FAILED = "Couldn't register shortcuts. Try again.";

export interface ShortcutDefinition {
  action: InterviewAction;
  title: string;
  key: string;
}

/** In registration order, which is also the editor's row order. */
export const defaultInterviewShortcuts: readonly ShortcutDefinition[] = [
  { action: 'toggleInterview', title: 'Show or hide the interview window', key: 'Ctrl+Alt+Shift+KeyA' },
  { action: 'interviewScreen', title: 'Add my screen to interview context', key: 'Ctrl+Alt+Shift+KeyS' },
  { action: 'interviewSolve', title: 'Solve in the Code tab', key: 'Ctrl+Alt+Shift+Enter' },
  { action: 'interviewLength', title: 'Concise, Expanded, or both', key: 'Ctrl+Alt+Shift+KeyE' },
  { action: 'interviewRedo', title: 'Redo with the new detail', key: 'Ctrl+Alt+Shift+KeyR' },
  { action: 'interviewMoreSolid', title: 'Make the window more solid', key: 'Ctrl+Alt+Shift+Equal' },
  { action: 'interviewMoreTransparent', title: 'Make the window more see-through', key: 'Ctrl+Alt+Shift+Minus' },
];

export type Bindings = Record<InterviewAction, string | null>;

function defaultBindings(): Bindings {
  return Object.fromEntries(defaultInterviewShortcuts.map((item) => [item.action, item.key])) as Bindings;
}

/** Reads stored bindings; an older default (without Shift) moves to the current one. */
export function storedBindings(value: unknown): Bindings {
  const bindings = defaultBindings();
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return bindings;
  const stored = value as Record<string, unknown>;
  for (const { action, key } of defaultInterviewShortcuts) {
    const entry = stored[action];
    const olderDefault = key.replace('+Shift', '');
    if ((entry === null || typeof entry === 'string') && entry !== olderDefault) bindings[action] = entry;
  }
  return bindings;
}

// prettier-ignore
const shortcutCodes = new Set<string>([
  ...Array.from({ length: 26 }, (_, i) => `Key${String.fromCharCode(65 + i)}`),
  ...Array.from({ length: 10 }, (_, i) => `Digit${i}`),
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
  'Space', 'Enter', 'Tab', 'Backspace', 'Delete', 'Insert', 'Home', 'End', 'PageUp', 'PageDown',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Backslash', 'BracketLeft', 'BracketRight',
  'Comma', 'Period', 'Slash', 'Semicolon', 'Quote', 'Minus', 'Equal', 'Backquote',
]);

/** The accelerator text of a key press, or absent when it cannot be a global shortcut. */
export function shortcutFromKeyEvent(event: KeyPress): string | undefined {
  if (!event.ctrlKey && !event.altKey && !event.metaKey) return undefined;
  if (!shortcutCodes.has(event.code)) return undefined;
  return acceleratorOf(event);
}

const labelNames: Record<string, string> = { Super: 'Win', Backslash: '\\', Equal: '=', Minus: '\u2212' };

export function shortcutLabel(key: string | null | undefined): string {
  if (!key) return 'Off';
  return key
    .split('+')
    .map((part) => labelNames[part] ?? part.replace(/^(Key|Digit)/, ''))
    .join(' ');
}

function readStoredBindings(): Bindings {
  const text = localPrefs.get(SHORTCUTS_KEY);
  if (text === undefined) return defaultBindings();
  try {
    return storedBindings(JSON.parse(text));
  } catch {
    return defaultBindings();
  }
}

/** The interview hot-keys and their registration with the native side. */
export class ShortcutStore extends ObservableStore {
  bindings: Bindings = readStoredBindings();
  taken: string[] = [];
  error: string | undefined;
  suspended = false;
  pending: Promise<void> = Promise.resolve();

  constructor(private readonly shortcuts: Pick<Adapter, 'configureInterviewShortcuts'> = adapter) {
    super();
  }

  /** Queues a registration behind the previous one; answers when it is done. */
  apply(): Promise<void> {
    this.pending = this.pending.then(() => this.register());
    return this.pending;
  }

  start(): Promise<void> {
    return this.apply();
  }

  suspend(): Promise<void> {
    this.suspended = true;
    return this.apply();
  }

  resume(): Promise<void> {
    this.suspended = false;
    return this.apply();
  }

  set(action: InterviewAction, key: string | null): Promise<void> {
    this.bindings = { ...this.bindings, [action]: key };
    localPrefs.set(SHORTCUTS_KEY, JSON.stringify(this.bindings));
    this.suspended = false;
    return this.apply();
  }

  reset(): Promise<void> {
    this.bindings = defaultBindings();
    localPrefs.remove(SHORTCUTS_KEY);
    this.suspended = false;
    return this.apply();
  }

  private async register(): Promise<void> {
    // The list is taken when the registration runs, so a queued one sends the latest bindings.
    const list: Binding[] = this.suspended
      ? []
      : defaultInterviewShortcuts.map(({ action }) => ({ action, key: this.bindings[action] }));
    try {
      this.taken = await this.shortcuts.configureInterviewShortcuts(list);
      this.error = undefined;
    } catch {
      this.error = REGISTER_FAILED;
    }
    this.changed();
  }
}

export const shortcutStore = new ShortcutStore();
