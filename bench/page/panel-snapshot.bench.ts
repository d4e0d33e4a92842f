// The side panel's snapshot at the end of a two-hour call: built from the stores and serialised for the
// channel. It prints milliseconds alone, with the snapshot's size: serialising the model's lines (the
// former baseline) wrote more fields than the snapshot carries, and no other code does the same work.

import { defaultPrefs } from '../../page/src/foundation/prefs';
import { readWindowPrefs } from '../../page/src/foundation/windowPrefs';
import { DEFAULT_BRIEFS, DEFAULT_PERSONAS, DEFAULT_QUICK_PROMPTS } from '../../page/src/library/lists';
import { makePanelSnapshot, type PanelSources } from '../../page/src/live/panel/panelSnapshot';
import { TranscriptModel, foldTranscriptEvent } from '../../page/src/text/transcriptModel';
import { random, sentence } from './generatedCalls';
import { median, timeSync } from './measure';

const HOURS = 2;
const ROUNDS = 41;
const WARMUP = 5;

/** Two hours of turns: each side speaks a few sentences, then the other answers. */
function twoHourCall(start: number): TranscriptModel {
  const transcript = new TranscriptModel();
  let at = start;
  let speaker: 'them' | 'you' = 'them';
  while (at < start + HOURS * 3_600_000) {
    for (let n = 1 + random(4); n > 0; n--) {
      at += 3_000 + random(3_000);
      foldTranscriptEvent(
        transcript,
        {
          speaker,
          kind: 'final',
          text: `${sentence(6 + random(12))}${random(5) === 0 ? '?' : '.'}`,
        },
        at,
      );
    }
    // The last turn is still being spoken.
    foldTranscriptEvent(transcript, { speaker, kind: 'volatile', text: 'and one more thing about' }, at + 500);
    speaker = speaker === 'them' ? 'you' : 'them';
    at += 7_000;
  }
  return transcript;
}

const start = Date.UTC(2026, 0, 5, 14, 0);
const transcript = twoHourCall(start);
const say = 'We can start with a two-week pilot on your own data so you see results before committing.';
const live = {
  isListening: true,
  isStarting: false,
  hasUnsavedCall: false,
  isSavingCall: false,
  status: { kind: 'listening', since: start },
  suggestion: {
    kind: 'showing',
    done: true,
    question: 'How does the pilot work?',
    suggestion: {
      say,
      more: '',
      notes: ['Onboarding included.'],
      sources: ['product.md'],
      code: '',
    },
  },
  shown: Array.from({ length: 120 }, () => ({
    at: new Date(start),
    say,
    notes: [],
    sources: [],
  })),
  historyIndex: undefined,
  transcript,
  themName: 'Dana',
  heardThem: true,
  warning: undefined,
  liveNotes: '**Topics**\n- The pilot\n- Pricing for forty seats',
  liveNotesUpdatedAt: start + 7_000_000,
  notes: 'Budget owner is Dana; renewal due in March.',
  brief: 'Renewal with Acme',
  personaName: undefined,
  nudge: undefined,
};
const sources = {
  live,
  meeting: {
    title: () => 'Acme renewal',
    chat: () => ({
      messages: [],
      streaming: false,
      starters: ['What did they ask?'],
    }),
    saved: () => undefined,
    next: () => undefined,
    callTitle: (id: string) => id,
  },
  prefs: { prefs: defaultPrefs('en') },
  windowPrefs: { prefs: readWindowPrefs(() => undefined) },
  knowledge: {
    briefs: DEFAULT_BRIEFS,
    personas: DEFAULT_PERSONAS,
    prompts: DEFAULT_QUICK_PROMPTS,
  },
  busy: { active: false },
  windows: {},
  stores: [],
} as unknown as PanelSources;

let size = 0;
const snapshot = () => {
  size = JSON.stringify(makePanelSnapshot(sources)).length;
};
const snapshotTimes: number[] = [];
for (let round = 0; round < ROUNDS + WARMUP; round++) {
  const took = timeSync(snapshot);
  if (round >= WARMUP) snapshotTimes.push(took);
}
const built = median(snapshotTimes);
console.log(`${transcript.lines.length} lines over ${HOURS} hours; snapshot ${(size / 1024).toFixed(0)} KiB`);
console.log(
  `snapshot built and serialised: ${built.toFixed(2)} ms (${Math.min(...snapshotTimes).toFixed(2)} to ${Math.max(...snapshotTimes).toFixed(2)}; median of ${ROUNDS} rounds)`,
);
