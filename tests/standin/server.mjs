#!/usr/bin/env node
// Runs the stand-in as its own process, for shell scripts and native test suites.
//   node tests/standin/server.mjs [--ready-file F] [--env-out F] [--state-dir D] [--update-dir D]
//                                 [--http-port N] [--https-port N] [--exit-with-stdin]
// When listening it prints its URLs as one line of JSON (and writes them to the ready file);
// the env-out file gets the same as shell "export NORVU_STANDIN_...=..." lines. SIGTERM or SIGINT stop it.
import { renameSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { createStandin } from './lib/standin.mjs';

const { values: opts } = parseArgs({
  options: {
    'ready-file': { type: 'string' },
    'env-out': { type: 'string' },
    'state-dir': { type: 'string' },
    'update-dir': { type: 'string' },
    'http-port': { type: 'string', default: '0' },
    'https-port': { type: 'string', default: '0' },
    'exit-with-stdin': { type: 'boolean', default: false },
  },
});

function port(text, name) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0 || n > 65535) {
    console.error(`standin: ${name} must be a port number, not "${text}"`);
    process.exit(2);
  }
  return n;
}

// Readers poll for the file, so it must appear whole.
function writeWhole(path, text) {
  writeFileSync(`${path}.part`, text, { mode: 0o600 });
  renameSync(`${path}.part`, path);
}

const quote = (s) => `'${String(s).replaceAll("'", `'\\''`)}'`;

const standin = await createStandin({
  httpPort: port(opts['http-port'], '--http-port'),
  httpsPort: port(opts['https-port'], '--https-port'),
  stateDir: opts['state-dir'],
  updateDir: opts['update-dir'],
});
const info = { ...standin.urls, pid: process.pid };

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await standin.close();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (opts['exit-with-stdin']) {
  process.stdin.on('end', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
}

if (opts['env-out']) {
  const env = {
    NORVU_STANDIN_HTTP: info.httpUrl, NORVU_STANDIN_HTTPS: info.httpsUrl,
    NORVU_STANDIN_WS: info.wsUrl, NORVU_STANDIN_WSS: info.wssUrl,
    NORVU_STANDIN_CONTROL: info.controlUrl, NORVU_TEST_CA_FILE: info.caFile,
  };
  writeWhole(opts['env-out'], Object.entries(env).map(([k, v]) => `export ${k}=${quote(v)}\n`).join(''));
}
if (opts['ready-file']) writeWhole(opts['ready-file'], `${JSON.stringify(info)}\n`);
process.stdout.write(`${JSON.stringify(info)}\n`);
