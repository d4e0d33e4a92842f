// http_request and http_cancel in the running program, against the stand-in on 127.0.0.1.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';

const request = (id, url, extra = {}) => ({
  request: { id, method: 'GET', url, headers: {}, body: null, timeoutSecs: 10, ...extra },
  onEvent: { __channel: id },
});
const finished = (list) => list.length > 0 && list.at(-1).kind !== 'chunk';
const textOf = (list) => list.filter((m) => m.kind === 'chunk').map((m) => m.data).join('');

describe('the HTTP proxy in the program', () => {
  let app;
  let standin;
  before(async () => {
    standin = await connectStandin();
    app = await startNorvu();
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
  });
  beforeEach(() => standin.reset());

  test('an HTTPS answer with the test CA: status first, then the body as whole characters', async () => {
    await standin.script('GET /greeting', { body: 'h\u00e9llo w\u00f6rld', trickle: { chunkBytes: 2, intervalMs: 30 } });
    const r = await app.call('main', 'http_request', request(1, `${standin.httpsUrl}/greeting`));
    assert.deepEqual(r, { id: r.id, ok: true, value: 200 });
    const messages = await app.waitChannel(1, finished);
    assert.equal(textOf(messages), 'h\u00e9llo w\u00f6rld');
    assert.deepEqual(messages.at(-1), { kind: 'end' });
    const [seen] = await standin.requests({ path: '/greeting' });
    assert.equal(seen.headers['user-agent'], 'Norvu-Linux/0.1.0');
  });

  test('a page in a side window reads a streamed body through its own channel', async () => {
    await standin.script('GET /sse', { events: [{ n: 1 }, { n: 2 }], intervalMs: 50 });
    const r = await app.eval(
      'panel',
      `(() => {
        const seen = [];
        let ended;
        const end = new Promise((resolve) => (ended = resolve));
        const channel = window.__NORVU__.channel((m) => {
          seen.push(m);
          if (m.kind !== 'chunk') ended();
        });
        const status = window.__NORVU__.invoke('http_request', {
          request: { id: 77, method: 'GET', url: ${JSON.stringify(standin.httpUrl + '/sse')}, headers: {}, timeoutSecs: 5 },
          onEvent: channel,
        });
        return Promise.all([status, end]).then(([status]) => ({ status, seen }));
      })()`,
    );
    assert.equal(r.ok, true, JSON.stringify(r));
    assert.equal(r.value.status, 200);
    assert.deepEqual(r.value.seen.at(-1), { kind: 'end' });
    assert.equal(textOf(r.value.seen), 'data: {"n":1}\r\n\r\ndata: {"n":2}\r\n\r\n');
  });

  test('http_cancel while the head is awaited fails the request with "cancelled"', async () => {
    await standin.script('GET /slow', { delayMs: 4000 });
    const pending = app.call('main', 'http_request', request(3, `${standin.httpUrl}/slow`));
    await standin.waitForRequests({ path: '/slow' });
    assert.deepEqual((await app.call('interview', 'http_cancel', { id: 3 })).value, null);
    const r = await pending;
    assert.equal(r.error, 'cancelled');
    assert.deepEqual(app.channel(3), []);
  });

  test('refusals answer at once with their texts', async () => {
    for (const [url, error] of [
      ['http://localhost.example/', 'url not allowed: http://localhost.example/'],
      ['HTTPS://127.0.0.1/', 'url not allowed: HTTPS://127.0.0.1/'],
    ]) {
      assert.equal((await app.call('main', 'http_request', request(4, url))).error, error);
    }
    const bad = await app.call('main', 'http_request', request(5, `${standin.httpUrl}/x`, { headers: { 'X-A': 'a\nb' } }));
    assert.equal(bad.error, 'builder error');
    assert.equal((await app.call('main', 'http_cancel', {})).ok, false);
  });
});
