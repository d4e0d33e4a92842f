// Models differ in which thinking setting they accept; the one that last worked is remembered per host
// and model, so later requests go out once instead of being refused first.
import { localPrefs } from '../foundation/localPrefs';
import { PromptDefinition } from '../text/promptPack';

export type ThinkingOption =
  { kind: 'level'; level: string } | { kind: 'budget'; budget: number } | { kind: 'default' };

/** The options to try, in order, from the prompt pack. */
export const thinkingOptions: readonly ThinkingOption[] = PromptDefinition.thinkingOptions.map(
  (option): ThinkingOption =>
    'thinkingLevel' in option
      ? { kind: 'level', level: option.thinkingLevel }
      : 'thinkingBudget' in option
        ? { kind: 'budget', budget: option.thinkingBudget }
        : { kind: 'default' },
);

export function thinkingText(option: ThinkingOption): string {
  if (option.kind === 'level') return `level:${option.level}`;
  if (option.kind === 'budget') return `budget:${option.budget}`;
  return 'default';
}

/** Storage with localPrefs' shape: reads never throw, writes may be lost. */
export interface TextStorage {
  get(key: string): string | undefined;
  set(key: string, text: string): void;
  remove(key: string): void;
}

export class ThinkingMemory {
  constructor(private readonly storage: TextStorage) {}

  /** The remembered option, when the stored text names one we know. */
  recall(memoryKey: string): ThinkingOption | undefined {
    const text = this.storage.get(`thinking:${memoryKey}`);
    return thinkingOptions.find((option) => thinkingText(option) === text);
  }

  remember(memoryKey: string, option: ThinkingOption): void {
    this.storage.set(`thinking:${memoryKey}`, thinkingText(option));
  }

  forget(memoryKey: string): void {
    this.storage.remove(`thinking:${memoryKey}`);
  }
}

/** The page's one memory, shared by every client. */
export const thinkingMemory = new ThinkingMemory(localPrefs);
