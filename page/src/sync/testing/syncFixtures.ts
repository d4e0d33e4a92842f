// Small records for the sync tests.
import type { JsonObject } from '../../library/record';

/** A call.json value with all four parts; `changes` replace or (as undefined) remove keys. */
export function callRecord(changes: Record<string, JsonObject[string] | undefined> = {}): JsonObject {
  const record: JsonObject = {
    id: 'c1',
    title: 'Intro call',
    startedAt: '2025-01-01T09:00:00Z',
    endedAt: '2025-01-01T09:30:00Z',
    app: 'Zoom',
    brief: 'Ask about seats',
    lines: [{ speaker: 'them', text: 'Hello', at: '2025-01-01T09:00:05Z' }],
    notes: 'Follow up Friday',
    summary: { overview: 'Short intro' },
    suggestions: [{ say: 'Hi', at: '2025-01-01T09:00:06Z' }],
  };
  for (const [key, value] of Object.entries(changes)) {
    if (value === undefined) delete record[key];
    else record[key] = value;
  }
  return record;
}
