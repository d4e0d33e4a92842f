// Reading the library back and saving one long call, each beside the plain JSON work on the
// same data: reload of 1,000 calls of 45 minutes against JSON.parse of their files, and one
// save of a three-hour call (call.json and transcript.md) against one JSON.stringify of it.
import { CallLibrary } from '../../page/src/library/callLibrary';
import type { CallFiles, ListDirEntry } from '../../page/src/library/callFiles';
import type { CallRecord } from '../../page/src/library/callRecord';
import { callJson, serializeCall } from '../../page/src/library/serializeCall';

const CALLS = 1_000;
const ROUNDS = 9;
const WARMUP = 2;

let seed = 7;
function random(n: number): number {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  return seed % n;
}

const VOCABULARY = (
  'we ship the reporting module next quarter with single sign-on and audit logs for every ' +
  'workspace so teams can review access history pricing depends on seats and usage while ' +
  'onboarding takes about two weeks including data migration from your current tool é / "q"'
).split(' ');

function sentence(words: number): string {
  return Array.from({ length: words }, () => VOCABULARY[random(VOCABULARY.length)]).join(' ');
}

/** A call with a line every few seconds for `minutes`, suggestions, notes and a summary. */
function makeCall(index: number, minutes: number): CallRecord {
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

/** The data folder in memory, with nothing of its own to measure. */
class MapFiles implements CallFiles {
  readonly files = new Map<string, string>();
  entries: ListDirEntry[] = [];
  async readText(path: string) {
    return this.files.get(path);
  }
  async writeText(path: string, text: string) {
    this.files.set(path, text);
  }
  async listDir() {
    return this.entries;
  }
  async trash() {}
  async revealInExplorer() {}
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

async function time(run: () => unknown): Promise<number> {
  const started = performance.now();
  await run();
  return performance.now() - started;
}

const files = new MapFiles();
const texts: string[] = [];
for (let i = 0; i < CALLS; i++) {
  const call = makeCall(i, 45);
  const text = serializeCall(call);
  files.files.set(`calls/${call.id}/call.json`, text);
  files.entries.push({ name: call.id, isDir: true });
  texts.push(text);
}
const long = makeCall(CALLS, 180);
const longJson = callJson(long);

const reloadTimes: number[] = [];
const parseTimes: number[] = [];
let listed = 0;
for (let round = 0; round < WARMUP + ROUNDS; round++) {
  const library = new CallLibrary(files);
  const reload = await time(() => library.reload());
  const parse = await time(() => texts.map((t) => JSON.parse(t) as unknown));
  listed = library.calls.length;
  if (round >= WARMUP) {
    reloadTimes.push(reload);
    parseTimes.push(parse);
  }
}

const saveTimes: number[] = [];
const stringifyTimes: number[] = [];
for (let round = 0; round < WARMUP * 5 + ROUNDS * 5; round++) {
  const library = new CallLibrary(files);
  const save = await time(() => library.write(long));
  const stringify = await time(() => JSON.stringify(longJson));
  if (round >= WARMUP * 5) {
    saveTimes.push(save);
    stringifyTimes.push(stringify);
  }
}

const megabytes = texts.reduce((n, t) => n + t.length, 0) / 1e6;
console.log(`${listed} calls of 45 min, ${megabytes.toFixed(1)} MB; a 3 h call of ${long.lines.length} lines`);
console.log(`reload: ${median(reloadTimes).toFixed(1)} ms, JSON.parse of the same files: ${median(parseTimes).toFixed(1)} ms (baseline)`);
console.log(`save: ${median(saveTimes).toFixed(2)} ms, JSON.stringify of the same call: ${median(stringifyTimes).toFixed(2)} ms (baseline)`);
console.log(`ratio reload/parse: ${(median(reloadTimes) / median(parseTimes)).toFixed(2)}`);
console.log(`ratio save/stringify: ${(median(saveTimes) / median(stringifyTimes)).toFixed(2)}`);
