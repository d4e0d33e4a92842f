// Folds a two-hour call into the transcript model and compares the time per
// event at the end of the call with the time at its start. The call opens
// with a presentation and ends with a 40-minute monologue, so both measured
// stretches are the same kind of speech, but at the end the transcript is
// long and the current line is huge. Flat cost means a ratio near 1.

import {
  TranscriptModel,
  foldTranscriptEvent,
} from '../../page/src/text/transcriptModel';
import type { TranscriptEvent } from '../../page/src/foundation/records';

type TimedEvent = TranscriptEvent & { readonly at: number };

const WINDOW = 1_000;
const ROUNDS = 15;
const WARMUP = 3;

const VOCABULARY = (
  'we ship the reporting module next quarter with single sign-on and audit logs for every ' +
  'workspace so teams can review access history pricing depends on seats and usage while ' +
  'onboarding takes about two weeks including data migration from your current tool'
).split(' ');

let seed = 42;
function random(n: number): number {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  return seed % n;
}

function sentence(): string {
  const words = Array.from({ length: 6 + random(10) }, () => VOCABULARY[random(VOCABULARY.length)]);
  const mark = random(5) === 0 ? '?' : '.';
  return `${words.join(' ')}${mark}`;
}

/** One speaker talking for `seconds`: growing volatile text, a final every few seconds. */
function speech(events: TimedEvent[], start: number, seconds: number, withEcho: boolean): number {
  let at = start;
  const end = start + seconds * 1_000;
  while (at < end) {
    const text = sentence();
    const words = text.split(' ');
    for (let shown = 2; shown < words.length; shown += 2) {
      at += 300;
      events.push({ at, speaker: 'them', kind: 'volatile', text: words.slice(0, shown).join(' ') });
    }
    at += 300;
    events.push({ at, speaker: 'them', kind: 'final', text });
    if (withEcho && random(4) === 0) {
      // The user's microphone hearing the speakers, then a short acknowledgement.
      events.push({ at: at + 100, speaker: 'you', kind: 'final', text: words.slice(-5).join(' ') });
      events.push({ at: at + 200, speaker: 'you', kind: 'volatile', text: 'mm hmm' });
      events.push({ at: at + 250, speaker: 'you', kind: 'final', text: '' });
    }
  }
  return at;
}

/** Back-and-forth conversation with pauses. */
function conversation(events: TimedEvent[], start: number, seconds: number): number {
  let at = start;
  const end = start + seconds * 1_000;
  while (at < end) {
    const speaker = random(2) === 0 ? 'you' : 'them';
    const text = sentence();
    at += 1_000 + random(8_000);
    events.push({ at, speaker, kind: 'volatile', text: text.split(' ').slice(0, 3).join(' ') });
    at += 1_200;
    events.push({ at, speaker, kind: 'final', text });
  }
  return at;
}

function twoHourCall(): TimedEvent[] {
  const events: TimedEvent[] = [];
  let at = 1_700_000_000_000;
  at = speech(events, at, 8 * 60, true);
  at = conversation(events, at, 72 * 60);
  speech(events, at, 40 * 60, true);
  return events;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

const events = twoHourCall();
const firstTimes: number[] = [];
const lastTimes: number[] = [];
let lines = 0;
let longest = 0;

for (let round = 0; round < WARMUP + ROUNDS; round++) {
  const model = new TranscriptModel();
  const fold = (from: number, to: number): number => {
    const started = performance.now();
    for (let i = from; i < to; i++) {
      const event = events[i];
      if (event) foldTranscriptEvent(model, event, event.at);
    }
    return performance.now() - started;
  };
  const first = fold(0, WINDOW);
  fold(WINDOW, events.length - WINDOW);
  const last = fold(events.length - WINDOW, events.length);
  if (round >= WARMUP) {
    firstTimes.push(first);
    lastTimes.push(last);
  }
  lines = model.lines.length;
  longest = Math.max(...model.lines.map((line) => line.finalText.length));
}

const first = median(firstTimes);
const last = median(lastTimes);
console.log(`events: ${events.length}, lines: ${lines}, longest line: ${longest} characters`);
console.log(`first ${WINDOW} events: ${((first / WINDOW) * 1_000).toFixed(2)} µs per event (baseline)`);
console.log(`last ${WINDOW} events: ${((last / WINDOW) * 1_000).toFixed(2)} µs per event`);
console.log(`ratio last/first: ${(last / first).toFixed(2)}`);
