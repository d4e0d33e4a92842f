// scripts/services/with-services: the services really work inside the command, the command's
// status comes back, and nothing is left behind after success, failure, a signal or a service
// that does not start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const WITH_SERVICES = fileURLToPath(new URL('../../scripts/services/with-services', import.meta.url));

function run(args, { env = process.env, onStdout } = {}) {
  return new Promise((resolve) => {
    const child = spawn(WITH_SERVICES, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; onStdout?.(stdout, child); });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code, signal) => resolve({ code, signal, stdout, stderr }));
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Process ids whose command line mentions the text (the services all name the run folder). */
function processesMentioning(text) {
  return readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(text);
    } catch {
      return false; // gone meanwhile
    }
  }).map(Number);
}

const PROBE = String.raw`
set -e
echo "dir=$NORVU_SERVICES_DIR"
echo "display=$DISPLAY"
xdpyinfo >/dev/null && echo x=ok
printf app-secret | secret-tool store --label=Norvu service com.getnorvu.norvu user app-token
echo "secret=$(secret-tool lookup service com.getnorvu.norvu user app-token)"
pactl info | grep -q "Default Sink: $NORVU_PULSE_SINK" && echo default-sink=ok
pactl info | grep -q "Default Source: $NORVU_PULSE_SOURCE" && echo default-source=ok
pactl list short sinks | grep -q norvu_null && echo null-sink=ok
# Samples written to the pipe come out of the default source (the recorder listens first).
timeout 5 parec --raw --format=s16le --rate=16000 --channels=1 > "$NORVU_SERVICES_DIR/heard.raw" &
sleep 0.5
sox -n -r 16000 -c 1 -b 16 -e signed -t raw - synth 0.5 sine 440 > "$NORVU_PULSE_PIPE"
sleep 0.5
kill %1 || true
wait || true
echo "recorded=$(($(stat -c %s "$NORVU_SERVICES_DIR/heard.raw") >= 16000))"
node -e 'fetch(process.env.NORVU_STANDIN_CONTROL + "/info").then((r) => r.json()).then((j) => console.log("standin=" + (j.caFile === process.env.NORVU_TEST_CA_FILE)))'
echo "pids=$(grep -lF "$NORVU_SERVICES_DIR" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3 | tr '\n' ' ')"
exit 3
`;

test('--x --bus --keyring --pulse --standin give a working display, keyring, sound server and stand-in, then vanish', async () => {
  const r = await run(['--x', '--bus', '--keyring', '--pulse', '--standin', '--', 'bash', '-c', PROBE]);
  const out = Object.fromEntries(r.stdout.split('\n').filter((l) => l.includes('=')).map((l) => {
    const i = l.indexOf('=');
    return [l.slice(0, i), l.slice(i + 1)];
  }));
  assert.equal(r.code, 3, `the command's own status comes back\n${r.stdout}\n${r.stderr}`);
  assert.match(out.display, /^:\d+$/);
  assert.equal(out.x, 'ok');
  assert.equal(out.secret, 'app-secret');
  assert.deepEqual([out['default-sink'], out['default-source'], out['null-sink']], ['ok', 'ok', 'ok']);
  assert.equal(out.recorded, '1', 'at least the 16000 bytes written to the pipe were recorded');
  assert.equal(out.standin, 'true');

  const pids = out.pids.trim().split(' ').map(Number);
  assert.ok(pids.length >= 4, `service processes seen: ${out.pids}`);
  assert.deepEqual(pids.filter(alive), [], 'every service process is gone');
  assert.equal(existsSync(out.dir), false, 'the run folder is removed');
  assert.equal(existsSync(`/tmp/.X${out.display.slice(1)}-lock`), false, 'the display is released');
});

test('a signal stops the command and every service, and removes the run folder', async () => {
  let dir = null;
  const r = await run(['--bus', '--pulse', '--standin', '--', 'bash', '-c', 'echo "dir=$NORVU_SERVICES_DIR"; exec sleep 30'], {
    onStdout(text, child) {
      const m = /dir=(\S+)\n/.exec(text);
      if (m && dir === null) {
        dir = m[1];
        child.kill('SIGTERM');
      }
    },
  });
  assert.equal(r.code, 143);
  assert.ok(dir);
  assert.equal(existsSync(dir), false);
  assert.deepEqual(processesMentioning(dir), []);
});

test('a service that cannot start fails the run with its log, runs no command and leaves nothing', async () => {
  const fakeBin = mkdtempSync(join(tmpdir(), 'norvu-fake-bin-'));
  try {
    writeFileSync(join(fakeBin, 'Xvfb'), '#!/bin/sh\necho "no screens here" >&2\nexit 1\n');
    chmodSync(join(fakeBin, 'Xvfb'), 0o755);
    const env = { ...process.env, PATH: `${fakeBin}:${process.env.PATH}`, TMPDIR: fakeBin };
    const r = await run(['--x', '--', 'bash', '-c', 'echo ran'], { env });
    assert.equal(r.code, 1);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, /Xvfb exited while starting/);
    assert.match(r.stderr, /no screens here/);
    const left = readdirSync(fakeBin).filter((n) => n.startsWith('norvu-services.'));
    assert.deepEqual(left, []);
  } finally {
    rmSync(fakeBin, { recursive: true, force: true });
  }
});

test('bad usage is refused', async () => {
  assert.equal((await run(['--x'])).code, 2);
  assert.equal((await run(['--nope', '--', 'true'])).code, 2);
});
