// What Norvu starts for the user is not changed by the settings it makes for itself: the browser of a
// link, the mail program of a mail link and the file manager of "Show in folder" get the environment the
// user started Norvu with, not its display backend, web engine or loader settings.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CALL_ID = '2026-09-01-090000-review';
// Set by the shell that runs a program, or by the launcher that starts it: not the user's settings.
const ADDED_ON_THE_WAY = new Set([
  'PWD',
  'OLDPWD',
  'SHLVL',
  '_',
  'GIO_LAUNCHED_DESKTOP_FILE',
  'GIO_LAUNCHED_DESKTOP_FILE_PID',
  'DESKTOP_STARTUP_ID',
  'XDG_ACTIVATION_TOKEN',
]);

/** The default handler of web and mail links and of folders: writes down its argument and environment. */
function installRecorder(home) {
  const script = join(home, 'recorder.sh');
  writeFileSync(script, `#!/bin/sh\nenv -0 > '${join(home, 'opened')}'/"$$.env"\nprintf '%s' "$1" > '${join(home, 'opened')}'/"$$.arg"\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'opened'), { recursive: true });
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'inode/directory'];
  writeFileSync(
    join(home, 'data', 'applications', 'norvu-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=${types.join(';')};\n`,
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    `[Default Applications]\n${types.map((type) => `${type}=norvu-test-recorder.desktop`).join('\n')}\n`,
  );
}

describe('programs Norvu opens for the user', () => {
  let home;
  let app;
  /** What each started program was given: its argument and its environment. */
  const started = () => {
    const dir = join(home, 'opened');
    return readdirSync(dir)
      .filter((name) => name.endsWith('.arg'))
      .map((name) => {
        const env = join(dir, name.replace(/\.arg$/, '.env'));
        return {
          arg: readFileSync(join(dir, name), 'utf8'),
          env: existsSync(env) ? readFileSync(env, 'utf8').split('\0').filter(Boolean) : [],
        };
      });
  };

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-opened-'));
    installRecorder(home);
    mkdirSync(join(home, 'data', 'Norvu', 'calls', CALL_ID), { recursive: true });
    // A display backend of the user's own, which Norvu replaces for itself.
    app = await startNorvu({ home, env: { GDK_BACKEND: 'x11,*' } });
  });
  after(async () => {
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('a link, a mail link and a folder open with the user environment unchanged', async () => {
    const asks = [
      ['plugin:opener|open_url', { url: 'https://example.com/meeting' }],
      ['plugin:opener|open_url', { url: 'mailto:dana@example.com?subject=Next%20steps' }],
      ['reveal_path', { path: `calls/${CALL_ID}` }],
    ];
    for (const [cmd, args] of asks) {
      const answer = await app.call('main', cmd, args);
      assert.equal(answer.ok, true, `${cmd}: ${answer.error}`);
    }
    for (let i = 0; i < 200 && started().filter((s) => s.env.length > 0).length < asks.length; i++) await sleep(50);
    const programs = started();
    assert.deepEqual(programs.map((p) => p.arg).sort(), [
      'https://example.com/meeting',
      'mailto:dana@example.com?subject=Next%20steps',
      join(home, 'data', 'Norvu', 'calls'),
    ].sort());
    const expected = Object.entries(app.env)
      .filter(([name]) => !ADDED_ON_THE_WAY.has(name))
      .map(([name, value]) => `${name}=${value}`)
      .sort();
    for (const program of programs) {
      const given = program.env.filter((entry) => !ADDED_ON_THE_WAY.has(entry.slice(0, entry.indexOf('=')))).sort();
      assert.deepEqual(given, expected, program.arg);
    }
  });
});
