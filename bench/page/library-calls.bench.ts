// Reading the library back and saving one long call, each beside the plain JSON work on the
// same data: reload of 1,000 calls of 45 minutes against JSON.parse of their files (goal: at most
// 1.3), and one save of a three-hour call (call.json and transcript.md) against one JSON.stringify
// of it plus the Markdown it writes, timed apart so that the ratio is honest (goal: at most 3).
import {
  type CallFiles,
  callJson,
  CallLibrary,
  callMarkdown,
  type ListDirEntry,
  serializeCall,
} from "../../page/src/library/calls";
import { makeCall } from "./generatedCalls";
import { median } from "./measure";

const CALLS = 1_000;
const ROUNDS = 9;
const WARMUP = 2;

/** The data folder in memory, with nothing of its own to measure. */
class MapFiles implements CallFiles {
  readonly files = new Map<string, string>();
  entries: ListDirEntry[] = [];
  async readText(path: string) {
    return this.files.get(path);
  }
  async writeText(path: string, text: string) {
    // The program's adapter hands the text on in one piece, so a text built from pieces is joined here
    // (reading a character makes V8 flatten it), as it would be on the way to the disk.
    text.charCodeAt(0);
    this.files.set(path, text);
  }
  async listDir() {
    return this.entries;
  }
  async stat(paths: string[]) {
    return paths.map((path) => {
      const text = this.files.get(path);
      return text === undefined ? undefined : { size: text.length, modifiedMs: 0 };
    });
  }
  async trash() {}
  async revealInExplorer() {}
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
const markdownTimes: number[] = [];
for (let round = 0; round < WARMUP * 5 + ROUNDS * 5; round++) {
  const library = new CallLibrary(files);
  const save = await time(() => library.write(long));
  const stringify = await time(() => JSON.stringify(longJson));
  const markdown = await time(() => callMarkdown(long).charCodeAt(0));
  if (round >= WARMUP * 5) {
    saveTimes.push(save);
    stringifyTimes.push(stringify);
    markdownTimes.push(markdown);
  }
}

const megabytes = texts.reduce((n, t) => n + t.length, 0) / 1e6;
console.log(
  `${listed} calls of 45 min, ${megabytes.toFixed(1)} MB; a 3 h call of ${long.lines.length} lines`,
);
console.log(
  `reload: ${median(reloadTimes).toFixed(1)} ms, JSON.parse of the same files: ${median(parseTimes).toFixed(1)} ms (baseline)`,
);
const saveBase = median(stringifyTimes) + median(markdownTimes);
console.log(
  `save: ${median(saveTimes).toFixed(2)} ms, JSON.stringify of the same call: ${median(stringifyTimes).toFixed(2)} ms ` +
    `+ its Markdown: ${median(markdownTimes).toFixed(2)} ms (baseline)`,
);
console.log(
  `ratio reload/parse: ${(median(reloadTimes) / median(parseTimes)).toFixed(2)}`,
);
console.log(
  `ratio save/(stringify + Markdown): ${(median(saveTimes) / saveBase).toFixed(2)}`,
);
