// The onboarding's system-sound check in the real program: each probe opens a new monitor stream of the
// default output for a moment, and must still hear an output that is playing, while silence reads 0.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Plays a steady 440 Hz tone into the test sound server's null sink, from a file, until stopped. */
function playTone() {
  const file = join(mkdtempSync(join(tmpdir(), 'norvu-tone-')), 'tone.wav');
  execFileSync('sox', ['-D', '-n', '-r', '48000', '-e', 'signed', '-b', '16', '-c', '2', file, 'synth', '120', 'sine', '440', 'vol', '0.5']);
  const player = spawn('paplay', [`--device=${process.env.NORVU_PULSE_SINK}`, file], { stdio: 'ignore' });
  return async () => {
    player.kill('SIGTERM');
    await new Promise((r) => (player.exitCode !== null || player.signalCode !== null ? r() : player.once('exit', r)));
    rmSync(dirname(file), { recursive: true, force: true });
  };
}

describe('system-sound check', () => {
  let app;

  before(async () => {
    app = await startNorvu();
  });
  after(async () => {
    await app?.stop();
  });

  const probe = async () => {
    const level = await app.call('main', 'soundcheck_audio', { source: 'loopback' });
    assert.equal(level.ok, true, level.error);
    return level.value;
  };

  test('hears a playing output on at least 19 of 20 probes, and silence as 0', async () => {
    assert.equal(await probe(), 0, 'nothing plays yet');
    const stop = playTone();
    try {
      await sleep(500);
      const levels = [];
      for (let i = 0; i < 20; i++) levels.push(await probe());
      assert.ok(levels.filter((level) => level > 0).length >= 19, `levels: ${levels.join(' ')}`);
    } finally {
      await stop();
    }
    await sleep(300);
    assert.equal(await probe(), 0, 'silence again after the tone');
  });
});
