// A backup cycle against an in-memory data folder and the reference server model: a quiet cycle
// over 1,000 unchanged calls and 100 knowledge files (the scan only asks for file times), and the
// first sync that pushes them all; the baseline, in the same run, reads the same files once through
// the same host.
import { callJson } from "../../page/src/library/serializeCall";
import { SyncEngine } from "../../page/src/sync/syncEngine";
import { memoryHost } from "../../page/src/sync/testing/memoryHost";
import { makeCall } from "./generatedCalls";
import { median } from "./measure";

const CALLS = 1_000;
const PACK_FILES = 100;
const ROUNDS = 7;

const host = memoryHost({ email: "bench@norvu.test" });
const paths: string[] = [];
for (let i = 0; i < CALLS; i++) {
  const call = makeCall(i, 10);
  const path = `calls/${call.id}/call.json`;
  host.files.seed(path, JSON.stringify(callJson(call)));
  paths.push(path);
}
for (let i = 0; i < PACK_FILES; i++) {
  const path = `knowledge/Pack${i % 10}/doc-${i}.md`;
  host.files.seed(
    path,
    `# Document ${i}\n\n${"Some knowledge text. ".repeat(200)}`,
  );
  paths.push(path);
}
let reads = 0;
const readText = host.files.readText;
host.files.readText = (path) => {
  reads += 1;
  return readText(path);
};

async function timed(run: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await run();
  return performance.now() - started;
}

const readOnce = () =>
  Promise.all(paths.map((path) => host.files.readText(path)));

const firstTimes: number[] = [];
const quietTimes: number[] = [];
const baseTimes: number[] = [];
let quietReads = 0;
for (let round = 0; round < ROUNDS; round++) {
  // A new account on the same folder: everything is pushed again to an empty server.
  host.email = `bench${round}@norvu.test`;
  const engine = new SyncEngine(host);
  host.files.files.delete(".sync/state.json");
  firstTimes.push(await timed(() => engine.run()));
  await engine.run(); // pulls back what it pushed
  reads = 0;
  quietTimes.push(await timed(() => engine.run()));
  quietReads = reads;
  baseTimes.push(await timed(readOnce));
  if (engine.lastError !== undefined)
    throw new Error(`cycle failed: ${engine.lastError}`);
}

console.log(
  `${CALLS} calls of 10 min and ${PACK_FILES} knowledge files; a quiet cycle read ${quietReads} file(s)`,
);
console.log(
  `quiet cycle: ${median(quietTimes).toFixed(1)} ms, first sync: ${median(firstTimes).toFixed(1)} ms, reading every file once: ${median(baseTimes).toFixed(1)} ms (baseline)`,
);
console.log(
  `ratio quiet cycle/read once: ${(median(quietTimes) / median(baseTimes)).toFixed(2)}`,
);
console.log(
  `ratio first sync/read once: ${(median(firstTimes) / median(baseTimes)).toFixed(2)}`,
);
