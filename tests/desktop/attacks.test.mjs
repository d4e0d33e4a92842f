// What a hostile page or control client can send the real program: it stays up and keeps answering.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startNorvu } from './lib/program.mjs';

describe('malformed messages', () => {
  let app;
  before(async () => {
    app = await startNorvu();
  });
  after(async () => app?.stop());

  // Each entry is a page-side expression whose value the page posts to the bridge as it is.
  const pageMessages = [
    ['kind is a number', `JSON.stringify({ kind: 5, id: 1, cmd: 'app_config' })`],
    ['kind is an object', `JSON.stringify({ kind: { invoke: true }, id: 1, cmd: 'app_config' })`],
    ['id is a text', `JSON.stringify({ kind: 'invoke', id: 'x', cmd: 'app_config' })`],
    ['cmd is an array', `JSON.stringify({ kind: 'invoke', id: 1, cmd: ['app_config'] })`],
    ['not JSON', `'{"kind": "invoke", '`],
    ['a JSON array', `'[1, 2, 3]'`],
    ['not a text', `({ kind: 'invoke', id: 1, cmd: 'app_config' })`],
    ['args nested 200,000 deep', `'{"kind":"invoke","id":1,"cmd":"list_dir","args":' + '['.repeat(200000) + ']'.repeat(200000) + '}'`],
    ['a value nested 1,000,000 deep', `'{"a":'.repeat(1000000) + '1' + '}'.repeat(1000000)`],
  ];
  for (const [name, expression] of pageMessages) {
    test(`a page message whose ${name} is dropped, and the page's next command is answered`, async () => {
      const posted = await app.eval('main', `(window.webkit.messageHandlers.norvu.postMessage(${expression}), 'posted')`);
      assert.equal(posted.value, 'posted', JSON.stringify(posted));
      const next = await app.eval('main', `window.__NORVU__.invoke('app_config', {}).then((c) => typeof c.version)`);
      assert.deepEqual([next.ok, next.value], [true, 'string'], JSON.stringify(next));
    });
  }

  test('arguments the command cannot read answer an error, and the program goes on', async () => {
    for (const args of ['7', 'null', '[]', '"path"']) {
      const r = await app.eval('main', `window.__NORVU__.invoke('list_dir', ${args}).then(() => 'resolved', (e) => e)`);
      assert.equal(r.value, 'invalid args `path` for command `list_dir`: command list_dir missing required key path');
    }
    const deep = await app.eval(
      'main',
      `window.__NORVU__.invoke('list_dir', { path: JSON.parse('['.repeat(200) + ']'.repeat(200)) }).then(() => 'resolved', (e) => e)`,
    );
    assert.match(deep.value, /^invalid args `path` for command `list_dir`: invalid type: sequence, expected a string/);
  });

  test('the first dropped message is logged once', async () => {
    const lines = app.stderr.split('\n').filter((l) => l.includes('dropped a message from the main page'));
    assert.equal(lines.length, 1, app.stderr);
  });

  test('control lines that cannot be used are answered without an id and the channel keeps serving', async () => {
    for (const line of ['not json', '[1]', '{"id": 1, "window": 5, "cmd": "app_config"}', '['.repeat(200000) + ']'.repeat(200000)]) {
      app.sendLine(line);
      const r = await app.call('main', 'app_config');
      assert.equal(r.ok, true, `after ${line.slice(0, 40)}: ${JSON.stringify(r)}`);
    }
  });
});
