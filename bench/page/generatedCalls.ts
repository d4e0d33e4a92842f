// Generated calls for the page benchmarks: a line every few seconds, suggestions, notes and a
// summary, from a fixed seed so every run measures the same data.
import type { CallRecord } from '../../page/src/library/record';

let seed = 7;
export function random(n: number): number {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  return seed % n;
}

const VOCABULARY = (
  'we ship the reporting module next quarter with single sign-on and audit logs for every ' +
  'workspace so teams can review access history pricing depends on seats and usage while ' +
  'onboarding takes about two weeks including data migration from your current tool é / "q"'
).split(' ');

export function sentence(words: number): string {
  return Array.from({ length: words }, () => VOCABULARY[random(VOCABULARY.length)]).join(' ');
}

/** A call with a line every few seconds for `minutes`, suggestions, notes and a summary. */
export function makeCall(index: number, minutes: number): CallRecord {
  const startedAt = new Date(Date.UTC(2025, 0, 1) + index * 3_600_000);
  const end = startedAt.getTime() + minutes * 60_000;
  const lines: CallRecord['lines'] = [];
  for (let at = startedAt.getTime(); at < end; at += 2_000 + random(4_000)) {
    lines.push({ speaker: random(2) === 0 ? 'you' : 'them', text: sentence(4 + random(20)), at: new Date(at) });
  }
  const suggestions = Array.from({ length: minutes / 3 }, (_, i) => ({
    at: new Date(startedAt.getTime() + i * 180_000),
    prompt: `${sentence(8)}?`,
    say: sentence(30),
    notes: [sentence(6), sentence(6)],
    sources: ['pricing.md'],
  }));
  const id = `2025-01-01-${String(index).padStart(6, '0')}-call-${index}`;
  return {
    id,
    title: `Call ${index}`,
    startedAt,
    endedAt: new Date(end),
    app: 'Zoom',
    brief: sentence(10),
    lines,
    suggestions,
    notes: sentence(40),
    summary: {
      overview: sentence(50),
      keyPoints: [sentence(10), sentence(10)],
      decisions: [sentence(10)],
      actionItems: [{ id: `A-${index}`, text: sentence(8), owner: 'me', done: false }],
      followUps: [sentence(10)],
      generatedAt: new Date(end),
    },
    extra: { future: { kept: [1, 2, 3] } },
  };
}

