// The preview's answer to a chat over calls or a meeting brief: a sentence with a bold phrase that
// cites the first call the prompt names, then two bullet lines.

const CHAT_OPENINGS = ["You are norvu, the user's assistant", 'You are norvu, preparing'];

/** The first call the prompt names: an index line "- <id> | …", else the first "[call:<id>]" mark. */
function firstCallId(system: string): string | undefined {
  const indexed = /^- (\S+) \|/m.exec(system)?.[1];
  if (indexed !== undefined) return indexed;
  for (const match of system.matchAll(/\[call:([^\]<]*)/g)) {
    const id = match[1]?.trim() ?? '';
    if (id !== '') return id;
  }
  return undefined;
}

export function fakeChatRule(system: string): string | undefined {
  if (!CHAT_OPENINGS.some((opening) => system.startsWith(opening))) return undefined;
  const id = firstCallId(system);
  const cite = id === undefined ? '' : ` [[call:${id}]]`;
  return [
    `Here is **what your calls say**${cite}.`,
    '- The pilot runs two weeks on their own calls.',
    '- Pricing for forty seats goes out this week.',
  ].join('\n');
}
