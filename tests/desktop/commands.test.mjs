// Every command the pages can call, through the control channel, once with arguments it can use and
// once with arguments it cannot: each answers, and the program is still there for the next one.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startNorvu } from './lib/program.mjs';

const nowhere = 'http://127.0.0.1:1';
const menu = { tooltip: 'norvu', recording: false, sections: [], calendarConnected: true, version: '0.1.17', panelVisible: false };
const rect = { left: 0, top: 0, right: 10, bottom: 10 };

// [command, window, good arguments, bad arguments]. Bad arguments of a command that reads none are
// arguments of a shape it must ignore.
const table = [
  ['list_dir', 'main', { path: '' }, { path: 5 }],
  ['read_text', 'main', { path: 'none.json' }, { path: null }],
  ['read_call_heads', 'main', { paths: ['none.json'] }, { paths: [3] }],
  ['write_text', 'main', { path: 'notes/a.md', text: 'a' }, { path: 'notes/a.md', text: ['a'] }],
  ['write_base64', 'main', { path: 'b.bin', data: 'aGk=' }, { path: 'b.bin' }],
  ['file_stats', 'main', { paths: ['notes/a.md', 'none'] }, { paths: 'notes/a.md' }],
  ['move_path', 'main', { from: 'b.bin', to: 'c.bin' }, { from: 'c.bin', to: {} }],
  ['trash_path', 'main', { path: 'c.bin' }, { path: true }],
  ['reveal_path', 'main', { path: 'notes' }, {}],
  ['clear_repo_screens', 'main', { id: 'call-1' }, { id: 1 }],
  ['remove_unsaved_copy', 'main', { name: '1.json' }, { name: 1 }],
  ['set_token', 'main', { token: 'nrv_commands' }, { token: 42 }],
  ['get_token', 'main', {}, 7],
  ['clear_token', 'main', {}, []],
  ['show_main', 'main', {}, 'x'],
  ['show_panel', 'main', {}, null],
  ['hide_panel', 'main', {}, 1],
  ['panel_visible', 'main', {}, false],
  ['show_interview', 'main', {}, [1]],
  ['hide_interview', 'main', {}, 'y'],
  ['interview_visible', 'main', {}, 2],
  ['show_repo', 'main', {}, 'w'],
  ['hide_repo', 'main', {}, 3],
  ['set_panel_pinned', 'main', { pinned: true }, { pinned: 'yes' }],
  ['set_panel_pill', 'main', { pill: false }, { pill: 0 }],
  ['set_panel_frosted', 'panel', { frosted: false }, { frosted: 'no' }],
  ['start_window_move', 'interview', {}, 'v'],
  ['app_config', 'main', {}, 'z'],
  ['microphone_permission', 'main', {}, 4],
  ['set_ignored_call_apps', 'main', { names: ['zoom'] }, { names: [1] }],
  ['update_tray', 'main', { menu }, { menu: { ...menu, version: 17 } }],
  ['start_capture', 'main', { options: { serverUrl: nowhere, keyterms: [], language: 'en', languageHints: [] } }, { options: [] }],
  ['stop_capture', 'main', {}, 5],
  ['soundcheck_audio', 'main', { source: 'microphone' }, { source: ['microphone'] }],
  ['http_request', 'main',
    { request: { id: 90, method: 'GET', url: `${nowhere}/`, headers: {}, body: null, timeoutSecs: 2 }, onEvent: { __channel: 90 } },
    { request: { id: 91 }, onEvent: { __channel: 91 } }],
  ['http_cancel', 'main', { id: 90 }, { id: 'ninety' }],
  ['capture_screen', 'main', { kind: 'display' }, { kind: 'display', pid: -1 }],
  ['set_hidden_from_capture', 'main', { hidden: false }, { hidden: null }],
  ['set_click_through_regions', 'interview', { enabled: false, scale: 1, pass: [rect], keep: [] }, { enabled: true, scale: 1, pass: [{ left: 'a' }], keep: [] }],
  ['configure_interview_shortcuts', 'interview',
    { bindings: [{ action: 'toggleInterview', key: 'Ctrl+Alt+Shift+KeyA' }, { action: 'interviewSolve', key: 'Ctrl+Alt+Shift+KeyS' }] },
    { bindings: [{ action: 7, key: [] }] }],
  ['run_interview_tests', 'interview', { source: 'print(1)', language: 'python' }, { source: null, language: 'python' }],
  ['check_for_update', 'main', {}, 6],
  ['download_update', 'main', {}, 8],
  ['install_update', 'main', { downloadId: 'none' }, { downloadId: 9 }],
  ['plugin:event|listen', 'main', { event: 'commands-test' }, { event: {} }],
  ['plugin:event|unlisten', 'main', { event: 'commands-test' }, {}],
  ['plugin:event|emit', 'main', { event: 'commands-test', payload: 1 }, { event: 1 }],
  ['plugin:event|emit_to', 'main', { target: 'panel', event: 'commands-test', payload: null }, { target: 2, event: 'x' }],
  ['plugin:notification|is_permission_granted', 'main', {}, 10],
  ['plugin:notification|request_permission', 'main', {}, 11],
  ['plugin:notification|notify', 'main', { title: 'Norvu test' }, { title: 12 }],
  ['plugin:autostart|is_enabled', 'main', {}, 13],
];

describe('every command', () => {
  let app;
  before(async () => {
    app = await startNorvu({ waitForPage: false, env: { NORVU_TEST_UPDATE_URL: nowhere } });
  });
  after(async () => {
    await app?.call('main', 'configure_interview_shortcuts', { bindings: [] });
    await app?.call('main', 'clear_token');
    await app?.stop();
  });

  for (const [cmd, window, good, bad] of table) {
    test(`${cmd} answers good and bad arguments, and the program stays up`, async () => {
      const reads = typeof bad === 'object' && bad !== null && !Array.isArray(bad);
      for (const [which, args] of [['good', good], ['bad', bad]]) {
        const r = await app.call(window, cmd, args);
        assert.equal(typeof r.ok, 'boolean', `${which}: ${JSON.stringify(r)}`);
        if (which === 'good' || !reads) {
          assert.ok(r.ok || !r.error.startsWith('invalid args'), `${which}: ${r.error}`);
        } else {
          assert.equal(r.ok, false, `${which} answered ${JSON.stringify(r.value)}`);
        }
        // Crashes in what a task leaves behind come a moment later: the next call shows the program is up.
        await new Promise((resolveWait) => setTimeout(resolveWait, 50));
        const alive = await app.call('main', 'panel_visible');
        assert.equal(alive.ok, true, `after ${which} ${cmd}: ${app.stderr.slice(-2000)}`);
      }
    });
  }

  // Records reach the page with their keys in the order the page's records list them.
  // [command, window, arguments, the record inside the answer, its keys]
  const records = [
    ['app_config', 'main', {}, (v) => v, ['version', 'serverUrl', 'dataDir', 'homeDir', 'machineNames']],
    ['list_dir', 'main', { path: 'order' }, (v) => v[0], ['name', 'isDir']],
    ['file_stats', 'main', { paths: ['order/a.md'] }, (v) => v[0], ['modifiedMs', 'size', 'changedMs']],
    ['capture_screen', 'main', { kind: 'display' }, (v) => v, ['mime', 'data', 'thumbnail', 'pid']],
    ['run_interview_tests', 'interview', { source: 'print(1)', language: 'python' }, (v) => v, ['kind', 'output']],
  ];
  for (const [cmd, window, args, record, keys] of records) {
    test(`${cmd} answers its keys in order`, async () => {
      assert.equal((await app.call('main', 'write_text', { path: 'order/a.md', text: 'a' })).ok, true);
      const r = await app.call(window, cmd, args);
      assert.equal(r.ok, true, r.error);
      assert.deepEqual(Object.keys(record(r.value)), keys);
    });
  }

  test('the page receives an answer in the same order through its bridge', async () => {
    // The program started without waiting for its pages; the main page may still be loading.
    const keys = `window.__NORVU__.invoke('app_config', {}).then((c) => Object.keys(c))`;
    let r;
    for (let i = 0; i < 150 && !(r?.ok && r.value); i++) {
      if (i) await new Promise((resolveWait) => setTimeout(resolveWait, 100));
      r = await app.eval('main', `document.readyState === 'complete' && window.__NORVU__ ? ${keys} : null`);
    }
    assert.deepEqual(r.value, ['version', 'serverUrl', 'dataDir', 'homeDir', 'machineNames']);
  });

  test('a call answered as text gives the JSON text of its value, and fails as a call answered as a value', async () => {
    assert.equal((await app.call('main', 'write_text', { path: 'order/a.md', text: 'a' })).ok, true);
    const both = `(async () => {
      const b = window.__NORVU__;
      const fails = (p) => p.then(() => 'answered', (e) => e);
      return {
        text: await b.invokeText('file_stats', { paths: ['order/a.md', 'none'] }),
        value: await b.invoke('file_stats', { paths: ['order/a.md', 'none'] }),
        config: Object.keys(JSON.parse(await b.invokeText('app_config', {}))),
        failures: [await fails(b.invokeText('list_dir', { path: 5 })), await fails(b.invoke('list_dir', { path: 5 }))],
      };
    })()`;
    const r = await app.eval('main', both);
    assert.equal(r.ok, true, r.error);
    assert.equal(typeof r.value.text, 'string');
    assert.deepEqual(JSON.parse(r.value.text), r.value.value);
    assert.deepEqual(r.value.config, ['version', 'serverUrl', 'dataDir', 'homeDir', 'machineNames']);
    assert.notEqual(r.value.failures[0], 'answered');
    assert.equal(r.value.failures[0], r.value.failures[1]);
  });

  test('a page event reaches the pages with its keys as the page wrote them', async () => {
    const since = app.events.length;
    const payload = { zeta: 1, alpha: { y: true, b: null } };
    assert.equal((await app.call('main', 'plugin:event|emit', { event: 'order-test', payload })).ok, true);
    const event = await app.waitEvent('order-test', () => true, 5000, since);
    assert.deepEqual(Object.keys(event.payload), ['zeta', 'alpha']);
    assert.deepEqual(Object.keys(event.payload.alpha), ['y', 'b']);
  });

  test('a registered shortcut list can be replaced and emptied again', async () => {
    const bindings = [{ action: 'toggleInterview', key: 'Ctrl+Alt+Shift+KeyA' }];
    for (const list of [bindings, bindings, []]) {
      const r = await app.call('interview', 'configure_interview_shortcuts', { bindings: list });
      assert.equal(r.ok, true, r.error);
      assert.ok(Array.isArray(r.value), JSON.stringify(r.value));
    }
    assert.equal((await app.call('main', 'app_config')).ok, true);
  });
});
