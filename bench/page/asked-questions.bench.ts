// Gathering the questions of past calls for "Build from pack and calls", beside a plain question
// detection pass over the same THEM lines: 100 and 1,000 calls of 45 minutes, about 15 THEM
// questions each, a quarter of them asked again (in other words) on other calls.
import { type AskedQuestion, askedQuestions } from '../../page/src/library/knowledge';
import type { CallLine, CallRecord } from '../../page/src/library/record';
import { detectQuestion } from '../../page/src/text/questionDetection';
import { median, timeSync } from './measure';

const ROUNDS = 5;
const WARMUP = 1;

let seed = 5;
function random(n: number): number {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  // The high bits: the low bits of this generator repeat after a few steps.
  return Math.floor((seed / 2 ** 31) * n);
}
const pick = <T>(list: readonly T[]): T => list[random(list.length)] as T;

// Made-up words, so that the questions of different calls are about different things.
const WORDS = Array.from({ length: 3000 }, (_, i) => `w${i.toString(36)}x`);
const COMMON = ['price', 'cost', 'api', 'integration', 'data', 'security', 'setup', 'team', 'seats', 'export', 'login'];
const OPENERS = ['How does', 'What is', 'Can you explain', 'Do you support', 'How long does', 'Is there'];
const STATEMENT =
  'we usually start with a short pilot and then roll it out to the rest of the team over a few weeks'.split(' ');

/** The questions asked again across calls, each in two wordings. */
const REPEATED = Array.from({ length: 40 }, (_, i) => {
  const topic = [pick(COMMON), WORDS[i * 7], WORDS[i * 7 + 1]].join(' ');
  return [`How does the ${topic} work?`, `Can you explain the ${topic}?`];
});

function question(): string {
  if (random(4) === 0) return pick(pick(REPEATED));
  const topic = Array.from({ length: 2 + random(4) }, () => (random(5) === 0 ? pick(COMMON) : pick(WORDS)));
  return `${pick(OPENERS)} the ${topic.join(' ')}?`;
}

function statement(): string {
  return Array.from({ length: 6 + random(14) }, () => pick(STATEMENT)).join(' ') + '.';
}

/** A line every 5 seconds for 45 minutes; about 15 of the THEM lines end in a question. */
function makeCall(index: number): CallRecord {
  const startedAt = new Date(Date.UTC(2025, 0, 1) + index * 3_600_000);
  const lines: CallLine[] = [];
  for (let i = 0; i < 540; i++) {
    const speaker = i % 2 === 0 ? 'them' : 'you';
    const text = speaker === 'them' && random(16) === 0 ? `${statement()} ${question()}` : statement();
    lines.push({ speaker, text, at: new Date(startedAt.getTime() + i * 5000) });
  }
  return {
    id: `call-${index}`,
    title: `Call ${index}`,
    startedAt,
    brief: '',
    lines,
    suggestions: [],
    notes: '',
  };
}

function detectionPass(calls: readonly CallRecord[]): number {
  let found = 0;
  for (const call of calls) {
    for (const line of call.lines) if (line.speaker === 'them' && detectQuestion(line.text) !== null) found++;
  }
  return found;
}

const allCalls = Array.from({ length: 1000 }, (_, i) => makeCall(i));
const ratios: number[] = [];
for (const size of [100, 1000]) {
  const calls = allCalls.slice(0, size);
  const gather: number[] = [];
  const detect: number[] = [];
  let questions = 0;
  let top = 0;
  for (let round = 0; round < WARMUP + ROUNDS; round++) {
    let asked: AskedQuestion[] = [];
    const g = timeSync(() => (asked = askedQuestions(calls)));
    const d = timeSync(() => (questions = detectionPass(calls)));
    top = asked[0]?.count ?? 0;
    if (round >= WARMUP) {
      gather.push(g);
      detect.push(d);
    }
  }
  const perCall = (ms: number) => ((ms / size) * 1000).toFixed(0);
  console.log(
    `${size} calls (${questions} THEM questions, the most asked ${top} times): askedQuestions ${perCall(median(gather))} µs per call, ` +
      `detectQuestion over the THEM lines ${perCall(median(detect))} µs per call (baseline)`,
  );
  ratios.push(median(gather) / median(detect));
}
console.log(`ratio askedQuestions/detectQuestion at 100 calls: ${ratios[0]?.toFixed(2)}`);
console.log(`ratio askedQuestions/detectQuestion at 1,000 calls: ${ratios[1]?.toFixed(2)}`);
