// The file store, the sign-in token, configuration and system queries in the running program, called the
// way the page calls them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const tokenAttributes = ['service', 'com.getnorvu.norvu', 'user', 'app-token'];
const toolLookup = () => {
  try {
    return execFileSync('secret-tool', ['lookup', ...tokenAttributes], { encoding: 'utf8' });
  } catch {
    return null;
  }
};

// A default handler for folders that writes down what it was asked to open.
function installFolderHandler(home) {
  const script = join(home, 'open-folder.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${join(home, 'opened.txt')}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(
    join(home, 'data', 'applications', 'norvu-test-folders.desktop'),
    `[Desktop Entry]\nType=Application\nName=Folders\nExec=${script} %u\nMimeType=inode/directory;\n`,
  );
  writeFileSync(join(home, 'config', 'mimeapps.list'), '[Default Applications]\ninode/directory=norvu-test-folders.desktop\n');
}

describe('file store, sign-in token and system queries in the program', () => {
  let app;
  let home;
  let dataDir;
  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'norvu-files-e2e-'));
    dataDir = join(home, 'data', 'Norvu');
    installFolderHandler(home);
    app = await startNorvu({ home, env: { NORVU_SERVER_URL: ' http://127.0.0.1:9 ' } });
    await app.call('main', 'clear_token');
  });
  after(async () => {
    await app?.call('main', 'clear_token');
    await app?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  const ok = async (window, cmd, args) => {
    const r = await app.call(window, cmd, args);
    assert.equal(r.ok, true, `${cmd} failed: ${r.error}`);
    return r.value;
  };
  const refused = async (cmd, args) => {
    const r = await app.call('main', cmd, args);
    assert.equal(r.ok, false, `${cmd} answered ${JSON.stringify(r.value)}`);
    return r.error;
  };

  test("the page's own bridge writes, reads and lists files in the data folder", async () => {
    const r = await app.eval(
      'main',
      `(async () => {
        const n = window.__NORVU__;
        await n.invoke('write_text', { path: 'calls/c1/call.json', text: '{"title":"Caf\u00e9"}' });
        return {
          text: await n.invoke('read_text', { path: 'calls/c1/call.json' }),
          missing: await n.invoke('read_text', { path: 'calls/none.json' }),
          listed: await n.invoke('list_dir', { path: 'calls' }),
          folders: JSON.parse(await n.invokeText('list_dir', { path: 'calls', foldersOnly: true })),
          refused: await n.invoke('write_text', { path: '../escape', text: 'x' }).catch((e) => 'error: ' + e),
        };
      })()`,
    );
    assert.equal(r.ok, true, r.error);
    assert.deepEqual(r.value, {
      text: '{"title":"Café"}',
      missing: null,
      listed: [{ name: 'c1', isDir: true }],
      folders: ['c1'],
      refused: 'error: path not allowed: ../escape',
    });
    assert.equal(readFileSync(join(dataDir, 'calls', 'c1', 'call.json'), 'utf8'), '{"title":"Café"}');
    assert.equal(existsSync(join(home, 'data', 'escape')), false);
  });

  test('every window reaches the same files; stats, moves, trash and screenshots behave', async () => {
    assert.equal(await ok('interview', 'write_base64', { path: 'calls/c2/repo-1.jpg', data: 'aGk=' }), null);
    assert.equal(readFileSync(join(dataDir, 'calls', 'c2', 'repo-1.jpg'), 'utf8'), 'hi');
    assert.equal(await refused('write_base64', { path: 'calls/c2/repo-2.jpg', data: 'aGk' }), 'Invalid image data');

    const stats = await ok('main', 'file_stats', { paths: ['calls/c2/repo-1.jpg', 'calls/c2', 'calls/none'] });
    assert.equal(stats[0].size, 2);
    assert.ok(Math.abs(stats[0].modifiedMs - Date.now()) < 60000);
    assert.deepEqual(stats.slice(1), [null, null]);

    assert.equal(await ok('main', 'move_path', { from: 'calls/none', to: 'calls/x' }), false);
    assert.equal(await refused('move_path', { from: 'calls/c1', to: 'calls/c2' }), 'already exists: calls/c2');
    assert.equal(await refused('move_path', { from: '', to: 'calls/x' }), 'path not allowed');
    assert.equal(await ok('main', 'move_path', { from: 'calls/c1', to: 'drafts/c1' }), true);

    assert.equal(await ok('main', 'trash_path', { path: 'drafts/c1' }), null);
    const trashed = await ok('main', 'list_dir', { path: 'trash' });
    assert.equal(trashed.length, 1);
    assert.match(trashed[0].name, /^c1-\d+$/);
    assert.ok(Math.abs(Number(trashed[0].name.slice(3)) * 1000 - Date.now()) < 60000);

    assert.equal(await ok('repo', 'clear_repo_screens', { id: 'c2' }), null);
    assert.deepEqual(await ok('main', 'list_dir', { path: 'calls/c2' }), []);
    assert.equal(await refused('clear_repo_screens', { id: '.c2' }), 'Invalid call ID');
  });

  test('reveal_path opens the parent folder when no file manager is on the bus', async () => {
    assert.equal(await ok('main', 'reveal_path', { path: 'trash' }), null);
    const opened = join(home, 'opened.txt');
    // The handler's shell makes the file before it writes the line: wait for the whole line.
    const line = () => (existsSync(opened) ? readFileSync(opened, 'utf8') : '');
    for (let i = 0; i < 100 && !line().endsWith('\n'); i++) await sleep(50);
    // Handlers may be given the folder as a path or as a file:// URI.
    assert.equal(line().trim().replace(/^file:\/\//, ''), dataDir);
  });

  test('the sign-in token lives in the Secret Service', async () => {
    assert.equal(await ok('main', 'get_token'), null);
    assert.equal(await refused('set_token', { token: 'NRV_x' }), 'not a norvu token');
    assert.equal(await ok('main', 'set_token', { token: 'nrv_e2e' }), null);
    assert.equal(await ok('main', 'get_token'), 'nrv_e2e');
    assert.equal(toolLookup(), 'nrv_e2e');
    assert.equal(await ok('main', 'clear_token'), null);
    assert.equal(await ok('main', 'clear_token'), null);
    assert.equal(toolLookup(), null);
    assert.equal(await ok('main', 'get_token'), null);
  });

  test('app_config, microphone_permission and set_ignored_call_apps', async () => {
    const { machineNames, ...config } = await ok('main', 'app_config');
    assert.deepEqual(config, {
      version: '0.1.17',
      serverUrl: ' http://127.0.0.1:9 ',
      dataDir,
      homeDir: home,
    });
    // This machine's names from its hosts file, each once and in order.
    const hosts = readFileSync('/etc/hosts', 'utf8').toLowerCase();
    assert.ok(Array.isArray(machineNames));
    assert.deepEqual(machineNames, [...new Set(machineNames)].sort());
    for (const name of machineNames) assert.ok(hosts.includes(name), name);
    assert.equal(await ok('main', 'microphone_permission'), 'unknown');
    assert.equal(await ok('main', 'set_ignored_call_apps', { names: ['Zoom', 'ZOOM', 'Teams'] }), null);
    assert.equal(await ok('main', 'set_ignored_call_apps', { names: [] }), null);
    assert.equal(
      await refused('set_ignored_call_apps', { names: 'Zoom' }),
      'invalid args `names` for command `set_ignored_call_apps`: invalid type: string "Zoom", expected a sequence',
    );
  });
});

describe('without a Secret Service', () => {
  test('the token commands answer the store texts, and quit_app ends the program with 0', async () => {
    const app = await startNorvu({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/norvu-bus' }, waitForPage: false });
    try {
      const get = await app.call('main', 'get_token');
      assert.deepEqual([get.ok, get.error], [false, 'Could not read the saved sign-in from secure storage.']);
      for (const [cmd, args] of [['set_token', { token: 'nrv_x' }], ['clear_token', {}]]) {
        const r = await app.call('main', cmd, args);
        assert.equal(r.ok, false);
        assert.match(r.error, /^Couldn't access platform secure storage: /);
      }
      const quit = await app.call('main', 'quit_app');
      assert.deepEqual([quit.ok, quit.value], [true, null]);
      assert.deepEqual(await app.exited, { code: 0, signal: null });
    } finally {
      await app.stop();
    }
  });
});
