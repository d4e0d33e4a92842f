// What a detected call does, per application: start recording by itself, ask (show the panel), or
// nothing. Kept in local storage; the ignored applications are also told to the native detector, which
// then never reports their calls.
import type { Adapter } from '../foundation/adapterTypes';
import { localPrefs } from '../foundation/localPrefs';
import type { PrefsStore } from '../foundation/prefs';
import { ObservableStore } from '../foundation/store';
import { callApps, isCallApp, type CallApp } from './callApps';

export type ListeningRule = 'auto' | 'ask' | 'ignore';
/** "default" removes the application's entry: it then follows the autoListen preference. */
export type RuleChoice = ListeningRule | 'default';

export const LISTENING_RULES_KEY = 'norvu.listeningRules';

const RULES: readonly string[] = ['auto', 'ask', 'ignore'];

/** The stored rules: entries of unknown applications or unknown rules are dropped, unreadable text is none. */
export function readListeningRules(text: string | undefined): Partial<Record<CallApp, ListeningRule>> {
  if (text === undefined) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
  const rules: Partial<Record<CallApp, ListeningRule>> = {};
  for (const [name, rule] of Object.entries(parsed)) {
    if (isCallApp(name) && typeof rule === 'string' && RULES.includes(rule)) rules[name] = rule as ListeningRule;
  }
  return rules;
}

export interface ListeningRulesDeps {
  adapter: Pick<Adapter, 'kind' | 'setIgnoredCallApps'>;
  prefs: Pick<PrefsStore, 'prefs'>;
  storage?: Pick<typeof localPrefs, 'get' | 'set'>;
}

export class ListeningRules extends ObservableStore {
  rules: Partial<Record<CallApp, ListeningRule>>;
  private readonly storage: Pick<typeof localPrefs, 'get' | 'set'>;

  constructor(private readonly deps: ListeningRulesDeps) {
    super();
    this.storage = deps.storage ?? localPrefs;
    this.rules = readListeningRules(this.storage.get(LISTENING_RULES_KEY));
  }

  /** The application's entry, else "auto" when autoListen is on, else "ask". */
  ruleFor(name: string): ListeningRule {
    const entry = isCallApp(name) ? this.rules[name] : undefined;
    return entry ?? (this.deps.prefs.prefs.autoListen ? 'auto' : 'ask');
  }

  set(name: CallApp, choice: RuleChoice): void {
    const rules = { ...this.rules };
    if (choice === 'default') delete rules[name];
    else rules[name] = choice;
    this.rules = rules;
    this.storage.set(LISTENING_RULES_KEY, JSON.stringify(rules));
    this.changed();
    this.apply();
  }

  /** Tells the native detector which applications to leave alone (only inside the program). */
  apply(): void {
    if (this.deps.adapter.kind !== 'desktop') return;
    const names = callApps.filter((name) => this.rules[name] === 'ignore');
    void this.deps.adapter.setIgnoredCallApps(names).catch(() => undefined);
  }
}
