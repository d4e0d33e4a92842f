// Cutting the library into backup pieces and hashing them, beside the plain JSON work on the same
// pieces: for 1,000 calls of 45 minutes, splitCall and recordCall into one state (which takes the
// pieceHash of every piece), against JSON.stringify of the same pieces in the same run.
import type { JsonObject, JsonValue } from '../../page/src/library/record';
import { callJson } from '../../page/src/library/calls';
import { callPieces, pieceValue, splitCall, type SplitCall } from '../../page/src/sync/callPieces';
import { newSyncState, recordCall } from '../../page/src/sync/syncState';
import { makeCall } from './generatedCalls';
import { median, timeSync } from './measure';

const CALLS = 1_000;
const ROUNDS = 9;
const WARMUP = 2;

// The records as a scan reads them: call.json parsed back into plain JSON.
const records = Array.from({ length: CALLS }, (_, i) => {
  const call = makeCall(i, 45);
  return {
    key: call.id,
    mtime: call.startedAt.getTime(),
    record: JSON.parse(JSON.stringify(callJson(call))) as JsonObject,
  };
});

function pieceValues(split: SplitCall): (JsonValue | undefined)[] {
  return callPieces.map((name) => pieceValue(split, name));
}

const splits = records.map(({ record }) => splitCall(record) as SplitCall);
let sink = 0;

function splitAndHash(): void {
  const state = newSyncState('bench@norvu.test');
  for (const { key, mtime, record } of records) {
    const split = splitCall(record);
    if (!split) throw new Error(`call ${key} cannot be split`);
    // recordCall hashes every piece (pieceHash) and records it as pending.
    recordCall(state, key, mtime, split);
  }
  sink += Object.keys(state.calls).length;
}

function stringifyPieces(): void {
  for (const split of splits) {
    for (const value of pieceValues(split)) if (value !== undefined) sink += JSON.stringify(value).length;
  }
}

const syncTimes: number[] = [];
const stringifyTimes: number[] = [];
for (let round = 0; round < WARMUP + ROUNDS; round++) {
  const sync = timeSync(splitAndHash);
  const stringify = timeSync(stringifyPieces);
  if (round >= WARMUP) {
    syncTimes.push(sync);
    stringifyTimes.push(stringify);
  }
}

const megabytes =
  splits.reduce((n, s) => n + pieceValues(s).reduce((m, v) => m + (JSON.stringify(v) ?? '').length, 0), 0) / 1e6;
console.log(`${CALLS} calls of 45 min, ${megabytes.toFixed(1)} MB of pieces (checksum ${sink % 1000})`);
console.log(
  `split, hash and record: ${median(syncTimes).toFixed(1)} ms, JSON.stringify of the same pieces: ${median(stringifyTimes).toFixed(1)} ms (baseline)`,
);
console.log(`ratio split+hash/stringify: ${(median(syncTimes) / median(stringifyTimes)).toFixed(2)}`);
