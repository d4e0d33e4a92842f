// A backup cycle against an in-memory data folder and the reference server model: a quiet cycle
// over 1,000 unchanged calls and 100 knowledge files (the scan only asks for file times), and the
// first sync that pushes them all. It prints milliseconds alone: with the folder and the server in
// memory, no baseline does the same work (reading the files once from memory is a few look-ups, which
// made any ratio against it say nothing). The number of files a quiet cycle reads is the figure to watch.
import { callJson } from "../../page/src/library/calls";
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

const firstTimes: number[] = [];
const quietTimes: number[] = [];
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
  if (engine.lastError !== undefined)
    throw new Error(`cycle failed: ${engine.lastError}`);
}

console.log(
  `${CALLS} calls of 10 min and ${PACK_FILES} knowledge files; a quiet cycle read ${quietReads} file(s)`,
);
console.log(
  `quiet cycle: ${median(quietTimes).toFixed(1)} ms (${Math.min(...quietTimes).toFixed(1)} to ${Math.max(...quietTimes).toFixed(1)}), first sync: ${median(firstTimes).toFixed(1)} ms (${Math.min(...firstTimes).toFixed(1)} to ${Math.max(...firstTimes).toFixed(1)}); medians of ${ROUNDS} rounds`,
);
