import { AiClient } from './aiClient';
import { aiClientSettings } from './aiSettings';
import { thinkingMemory } from './thinkingMemory';

/** A model client for the signed-in user, on the preference model unless told; absent while signed out. */
export function makeAiClient(options: { model?: string; maxOutputTokens?: number } = {}): AiClient | undefined {
  const settings = aiClientSettings(options);
  return settings && new AiClient({ ...settings, thinking: thinkingMemory });
}
