// The vendor API routes: normal answers, bearer checks and error bodies, scripted faults,
// the request log and reset, over HTTP and over HTTPS with the test CA.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandin } from './client.mjs';
import { request } from './helpers.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(async () => { await standin.stop(); });
beforeEach(async () => { await standin.reset(); });

const AUTH = { authorization: 'Bearer nrv_abcdefghijklmnopqrstuv' };

describe('normal answers', () => {
  const cases = [
    ['speech token', 'POST', '/api/v1/stt/token', undefined, 200, (j) => {
      assert.match(j.token, /^stt_/);
      assert.equal(j.expiresIn, 600);
    }],
    ['account', 'GET', '/api/v1/me', undefined, 200, (j) => assert.equal(j.email, 'ada@norvu.test')],
    ['sign-out', 'POST', '/api/v1/auth/signout', undefined, 200, (j) => assert.deepEqual(j, { ok: true })],
    ['calendar', 'GET', '/api/v1/calendar/events?days=14', undefined, 200,
      (j) => assert.deepEqual(j, { connected: true, events: [] })],
    ['calendar with bad days', 'GET', '/api/v1/calendar/events?days=x', undefined, 400,
      (j) => assert.deepEqual(j, { error: 'invalid_days' })],
    ['feedback', 'POST', '/api/v1/feedback', { message: 'hi', appVersion: '0.1', os: 'Linux', source: 'linux' }, 200,
      (j) => assert.deepEqual(j, { ok: true })],
    ['feedback too long', 'POST', '/api/v1/feedback', { message: 'x'.repeat(4001), source: 'linux' }, 400,
      (j) => assert.deepEqual(j, { error: 'message_too_long' })],
    ['feedback of 4000 characters', 'POST', '/api/v1/feedback', { message: 'x'.repeat(4000) }, 200, () => {}],
    ['feedback without a message', 'POST', '/api/v1/feedback', { message: '  ' }, 400,
      (j) => assert.deepEqual(j, { error: 'message_required' })],
    ['unknown path', 'GET', '/api/v1/nothing', undefined, 404, (j) => assert.deepEqual(j, { error: 'not_found' })],
    ['wrong method', 'GET', '/api/v1/stt/token', undefined, 405, (j) => assert.deepEqual(j, { error: 'method_not_allowed' })],
  ];
  for (const [name, method, path, body, status, check] of cases) {
    test(name, async () => {
      const headers = body ? { ...AUTH, 'content-type': 'application/json' } : AUTH;
      const r = await request(standin.httpUrl + path, { method, headers, body });
      assert.equal(r.status, status, r.text);
      check(r.json);
    });
  }

  test('every signed-in route refuses a missing or foreign token with 401 {"error":"unauthorized"}', async () => {
    const routes = [['POST', '/api/v1/stt/token'], ['GET', '/api/v1/me'], ['POST', '/api/v1/auth/signout'],
      ['GET', '/api/v1/calendar/events?days=14']];
    for (const [method, path] of routes) {
      for (const headers of [{}, { authorization: 'Bearer abc' }, { authorization: 'nrv_abc' }]) {
        const r = await request(standin.httpUrl + path, { method, headers });
        assert.equal(r.status, 401, `${method} ${path} ${JSON.stringify(headers)}`);
        assert.deepEqual(r.json, { error: 'unauthorized' });
      }
    }
    // Feedback may come signed out, but a token that is sent must be valid.
    const body = { message: 'hi' };
    assert.equal((await request(`${standin.httpUrl}/api/v1/feedback`, { method: 'POST', body })).status, 200);
    const foreign = await request(`${standin.httpUrl}/api/v1/feedback`,
      { method: 'POST', body, headers: { authorization: 'Bearer other' } });
    assert.equal(foreign.status, 401);
  });

  test('config changes the data behind the answers', async () => {
    await standin.config({ signInTokens: ['nrv_only'], calendar: { connected: false } });
    assert.equal((await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH })).status, 401);
    const r = await request(`${standin.httpUrl}/api/v1/calendar/events?days=14`,
      { headers: { authorization: 'Bearer nrv_only' } });
    assert.deepEqual(r.json, { connected: false, connectUrl: 'https://norvu.test/account#calendar' });
    await assert.rejects(standin.config({ nope: 1 }), /unknown config key "nope"/);
  });
});

describe('scripted answers', () => {
  test('a scripted status and body replace the normal answer once, then the normal answer returns', async () => {
    await standin.script('me', { status: 500, body: { error: 'db_down' } });
    const first = await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH });
    assert.equal(first.status, 500);
    assert.deepEqual(first.json, { error: 'db_down' });
    assert.equal((await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH })).status, 200);
  });

  test('answers queue in order; times repeats one; persist keeps it until reset', async () => {
    await standin.script('signout', [{ status: 502, body: '<html>bad gateway</html>', times: 2 }, { status: 503 }]);
    const statuses = [];
    for (let i = 0; i < 4; i++) {
      statuses.push((await request(`${standin.httpUrl}/api/v1/auth/signout`, { method: 'POST', headers: AUTH })).status);
    }
    assert.deepEqual(statuses, [502, 502, 503, 200]);
    await standin.script('me', { status: 429, persist: true });
    for (let i = 0; i < 3; i++) assert.equal((await request(`${standin.httpUrl}/api/v1/me`)).status, 429);
    await standin.reset();
    assert.equal((await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH })).status, 200);
  });

  test('headers are added to the normal answer; a path the stand-in lacks can be scripted by "METHOD path"', async () => {
    await standin.script('me', { headers: { 'x-extra': 'yes' } });
    const r = await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH });
    assert.equal(r.headers['x-extra'], 'yes');
    assert.equal(r.json.email, 'ada@norvu.test');
    await standin.script('POST /api/v1/nothing', { body: { results: [] } });
    const push = await request(`${standin.httpUrl}/api/v1/nothing`, { method: 'POST', body: { changes: [] } });
    assert.deepEqual([push.status, push.json], [200, { results: [] }]);
  });

  test('delay holds the head back', async () => {
    await standin.script('me', { delayMs: 300 });
    const r = await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH });
    assert.equal(r.status, 200);
    assert.ok(r.headAt >= 280, `head after ${r.headAt} ms`);
  });

  test('trickle sends the body in pieces with gaps', async () => {
    await standin.script('feedback', { status: 200, body: 'abcdefghij', trickle: { chunkBytes: 3, intervalMs: 60 } });
    const r = await request(`${standin.httpUrl}/api/v1/feedback`, { method: 'POST', body: {} });
    assert.equal(r.text, 'abcdefghij');
    // Three gaps of 60 ms: the last byte cannot come sooner (pieces may merge on a busy machine).
    assert.ok(r.pieces.at(-1).at >= 175, `last piece after ${r.pieces.at(-1).at} ms`);
  });

  test('cut ends the connection mid-body; the client sees a short, broken body', async () => {
    await standin.script('me', { status: 200, body: { email: 'x'.repeat(100) }, cutAfterBytes: 10 });
    const r = await request(`${standin.httpUrl}/api/v1/me`, { headers: AUTH });
    assert.equal(r.status, 200);
    assert.equal(r.text.length, 10);
    assert.ok(r.error, 'the broken body is reported');
    const [record] = await standin.requests({ route: 'me' });
    assert.equal(record.answer.cut, true);
  });

  test('drop closes the connection without an answer', async () => {
    await standin.script('stt.token', { drop: true });
    const r = await request(`${standin.httpUrl}/api/v1/stt/token`, { method: 'POST', headers: AUTH });
    assert.equal(r.status, 0);
    assert.match(r.error.code, /ECONNRESET/);
  });

  test('bad scripts are refused with a reason', async () => {
    await assert.rejects(standin.script('', {}), /route must be a non-empty string/);
    await assert.rejects(standin.script('me', { times: 0 }), /times must be a whole number/);
  });
});

test('the request log keeps method, path, query, headers and body, filtered by route and id', async () => {
  await request(`${standin.httpUrl}/api/v1/calendar/events?days=14&x=a+b`, { headers: AUTH });
  await request(`${standin.httpUrl}/api/v1/feedback`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: { message: 'hé', source: 'linux' },
  });
  const all = await standin.requests();
  assert.deepEqual(all.map((r) => r.route), ['calendar', 'feedback']);
  const [cal, fb] = all;
  assert.equal(cal.method, 'GET');
  assert.equal(cal.search, '?days=14&x=a+b');
  assert.deepEqual(cal.query, [['days', '14'], ['x', 'a b']]);
  assert.equal(cal.headers.authorization, AUTH.authorization);
  assert.equal(cal.answer.status, 200);
  assert.deepEqual(fb.json, { message: 'hé', source: 'linux' });
  assert.equal(fb.bodyBytes, Buffer.byteLength(fb.body));
  assert.equal(fb.headers.authorization, undefined);
  assert.ok(fb.at >= cal.at);
  assert.deepEqual((await standin.requests({ since: cal.id })).map((r) => r.id), [fb.id]);
  assert.deepEqual((await standin.requests((r) => r.method === 'POST')).map((r) => r.route), ['feedback']);
  await standin.reset();
  assert.deepEqual(await standin.requests(), []);
});

describe('TLS with the test CA', () => {
  test('HTTPS serves the same routes for 127.0.0.1 and localhost when the CA is trusted', async () => {
    for (const base of [standin.httpsUrl, standin.httpsUrl.replace('127.0.0.1', 'localhost')]) {
      const r = await request(`${base}/api/v1/me`, { headers: AUTH, ca: standin.caFile });
      assert.equal(r.status, 200, String(r.error));
    }
    const [record] = await standin.requests({ route: 'me' });
    assert.equal(record.protocol, 'https');
  });

  test('without the CA the certificate is refused', async () => {
    const r = await request(`${standin.httpsUrl}/api/v1/me`, { headers: AUTH });
    assert.equal(r.status, 0);
    assert.match(r.error.code, /SELF_SIGNED|UNABLE_TO_VERIFY|UNABLE_TO_GET_ISSUER/);
  });
});
