// The chat's call search over 1,000 calls of 45 minutes, beside MiniSearch indexing the same chunks
// and answering the same questions in the same run. Two figures: the first question (which cuts
// every call into chunks and terms) against MiniSearch building its index and answering it, and
// each later question (chunks and terms kept per record) against a MiniSearch query alone.
import MiniSearch from 'minisearch';
import type { CallRecord } from '../../page/src/library/record';
import { CallSearch, chunkCall } from '../../page/src/library/search';
import { makeCall, random } from './generatedCalls';
import { median, timeSync } from './measure';

const CALLS = 1_000;
const ROUNDS = 3;
const WARMUP = 1;
const QUESTIONS = [
  'What did we say about pricing and seats?',
  'Who asked about single sign-on and audit logs?',
  'What did Dana Kim say about the data migration last week?',
  'How long does onboarding take?',
  'What did I promise on Tuesday?',
];

const PEOPLE = ['Dana Kim', 'Lee Park', 'Ann Ortiz', 'Sam Weber', 'Ira Novak', 'Jo Chen'];
const COMPANIES = ['globex.io', 'initech.test', 'umbrella.example', 'hooli.example'];

function withAttendees(call: CallRecord): CallRecord {
  const name = PEOPLE[random(PEOPLE.length)] ?? 'Dana Kim';
  const domain = COMPANIES[random(COMPANIES.length)] ?? 'globex.io';
  const email = `${name.toLowerCase().replace(' ', '.')}@${domain}`;
  const event = {
    id: `event-${call.id}`,
    title: call.title,
    start: call.startedAt,
    end: call.endedAt ?? call.startedAt,
    attendees: [
      { name: 'Me', email: 'me@acme.test', isMe: true },
      { name, email, isMe: false },
    ],
  };
  return { ...call, event };
}

const calls = Array.from({ length: CALLS }, (_, i) => withAttendees(makeCall(i, 45)));
const now = new Date((calls[CALLS - 1]?.startedAt.getTime() ?? 0) + 86_400_000);

const firstTimes: number[] = [];
const laterTimes: number[] = [];
const miniFirstTimes: number[] = [];
const miniLaterTimes: number[] = [];
let chunkTotal = 0;
let found = 0;
for (let round = 0; round < WARMUP + ROUNDS; round++) {
  // Fresh records, so the first question starts with nothing kept.
  const fresh = calls.map((call) => ({ ...call }));
  const search = new CallSearch(fresh, now);
  const first = timeSync(() => search.search(QUESTIONS[0] ?? ''));
  const later = timeSync(() => {
    for (const question of QUESTIONS.slice(1)) found += search.search(question).length;
  });

  let mini: MiniSearch | undefined;
  const miniFirst = timeSync(() => {
    const chunks = fresh.flatMap(chunkCall).map((chunk, id) => ({ id, text: chunk.text, title: chunk.title }));
    chunkTotal = chunks.length;
    mini = new MiniSearch({ fields: ['text', 'title'] });
    mini.addAll(chunks);
    mini.search(QUESTIONS[0] ?? '').slice(0, 12);
  });
  const miniLater = timeSync(() => {
    for (const question of QUESTIONS.slice(1)) found += mini?.search(question).slice(0, 12).length ?? 0;
  });
  if (round >= WARMUP) {
    firstTimes.push(first);
    laterTimes.push(later / (QUESTIONS.length - 1));
    miniFirstTimes.push(miniFirst);
    miniLaterTimes.push(miniLater / (QUESTIONS.length - 1));
  }
}

const first = median(firstTimes);
const later = median(laterTimes);
const miniFirst = median(miniFirstTimes);
const miniLater = median(miniLaterTimes);
console.log(`${CALLS} calls of 45 min, ${chunkTotal} chunks; ${QUESTIONS.length} questions (${found} results in all)`);
console.log(`first question: ${first.toFixed(0)} ms; MiniSearch index and query: ${miniFirst.toFixed(0)} ms (baseline)`);
console.log(`later question: ${later.toFixed(1)} ms; MiniSearch query: ${miniLater.toFixed(1)} ms (baseline)`);
console.log(`ratio first question/MiniSearch index and query: ${(first / miniFirst).toFixed(2)}`);
console.log(`ratio later question/MiniSearch query: ${(later / miniLater).toFixed(2)}`);
