// The stand-in as a separate process (for shell scripts and native suites): the ready file,
// fixed ports, attaching by control URL, and a clean stop.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { connectStandin } from './client.mjs';
import { request, until } from './helpers.mjs';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

test('server.mjs writes its URLs to the ready file, serves them, and removes its CA when stopped', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'norvu-standin-process-'));
  const port = await freePort();
  const child = spawn(process.execPath, [SERVER, '--ready-file', join(dir, 'ready.json'), '--http-port', String(port)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  try {
    await until(() => existsSync(join(dir, 'ready.json')), 10000);
    const info = JSON.parse(readFileSync(join(dir, 'ready.json'), 'utf8'));
    assert.equal(info.httpUrl, `http://127.0.0.1:${port}`);
    assert.match(info.httpsUrl, /^https:\/\/127\.0\.0\.1:\d+$/);
    assert.equal(info.wsUrl, `ws://127.0.0.1:${port}`);
    assert.equal(info.pid, child.pid);
    assert.ok(readFileSync(info.caFile, 'utf8').includes('BEGIN CERTIFICATE'));

    const standin = await connectStandin(info.controlUrl);
    assert.equal(standin.wssUrl, info.wssUrl);
    await standin.script('me', { status: 418 });
    assert.equal((await request(`${info.httpsUrl}/api/v1/me`, { ca: info.caFile })).status, 418);
    assert.equal((await standin.waitForRequests({ route: 'me' })).length, 1);
    await standin.stop(); // attached: only resets
    assert.deepEqual(await standin.requests(), []);

    child.kill('SIGTERM');
    assert.equal(await exited, 0);
    assert.equal(existsSync(info.caFile), false, 'the throw-away CA is gone');
  } finally {
    child.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a port that is taken makes the process fail instead of serving elsewhere', async () => {
  const blocker = createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => blocker.once('listening', resolve));
  const temp = mkdtempSync(join(tmpdir(), 'norvu-standin-tmp-'));
  try {
    const child = spawn(process.execPath, [SERVER, '--http-port', String(blocker.address().port)],
      { stdio: 'pipe', env: { ...process.env, TMPDIR: temp } });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.notEqual(code, 0);
    assert.match(stderr, /EADDRINUSE/);
    assert.deepEqual(readdirSync(temp), [], 'its temporary folder is removed');
  } finally {
    blocker.close();
    rmSync(temp, { recursive: true, force: true });
  }
});
