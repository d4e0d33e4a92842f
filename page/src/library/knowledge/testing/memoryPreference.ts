// A pack preference held in memory, in place of the saved preferences.
import type { PackPreference } from '../knowledgeStore';

export function memoryPreference(pack?: string): PackPreference {
  let chosen = pack;
  return {
    get pack() {
      return chosen;
    },
    setPack(name: string) {
      chosen = name;
    },
  };
}
