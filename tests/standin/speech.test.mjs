// The speech socket /v1/listen: handshake checks, audio frames and control messages,
// default and scripted results, and the scripted connection faults, over ws:// and wss://.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandin } from './client.mjs';
import { LISTEN_QUERY, openSocket, request, until } from './helpers.mjs';

let standin;
let token;
before(async () => { standin = await startStandin(); });
after(async () => { await standin.stop(); });
beforeEach(async () => {
  await standin.reset();
  const r = await request(`${standin.httpUrl}/api/v1/stt/token`,
    { method: 'POST', headers: { authorization: 'Bearer nrv_abcdefghijklmnopqrstuv' } });
  token = r.json.token;
});

const listen = (query = LISTEN_QUERY, headers = { authorization: `Bearer ${token}` }, secure = false) =>
  openSocket(`${secure ? standin.wssUrl : standin.wsUrl}/v1/listen?${query}`,
    { headers, ca: secure ? standin.caFile : undefined });
const audio = (n = 3200) => Buffer.alloc(n, 7);
const lastRecord = async () => (await standin.requests({ route: 'listen' })).at(-1);
const withLanguage = (lang, extra = '') => LISTEN_QUERY.replace('language=en', `language=${lang}`) + extra;
const repeat = (key, n) => Array.from({ length: n }, (_, i) => `&${key}=k${i}`).join('');

describe('handshake', () => {
  test('refuses without a speech token it issued', async () => {
    for (const headers of [{}, { authorization: 'Bearer stt_unknown' }, { authorization: 'Bearer nrv_abcdefghijklmnopqrstuv' }]) {
      const r = await listen(LISTEN_QUERY, headers);
      assert.equal(r.status, 401, JSON.stringify(headers));
      assert.equal(r.body.err_code, 'INVALID_AUTH');
    }
    assert.equal((await lastRecord()).outcome, 'refused 401');
  });

  const accepted = [
    ['en with 50 keyterms, a space, an ampersand and an empty one',
      withLanguage('en', `&keyterm=New+York&keyterm=Q%26A&keyterm=${repeat('keyterm', 47)}`)],
    ['multi with three hints', withLanguage('multi', '&language_hint=en&language_hint=de&language_hint=fr')],
    ['another language with only the fixed parameters', withLanguage('de')],
  ];
  for (const [name, query] of accepted) {
    test(`accepts ${name}`, async () => {
      const s = await listen(query);
      assert.ok(s.ws, String(s.error ?? s.status));
      s.ws.close();
    });
  }

  const refused = [
    ['a missing fixed parameter', LISTEN_QUERY.replace('&endpointing=300', '')],
    ['fixed parameters out of order', LISTEN_QUERY.replace('model=nova-3&interim_results=true', 'interim_results=true&model=nova-3')],
    ['a wrong fixed value', LISTEN_QUERY.replace('sample_rate=16000', 'sample_rate=48000')],
    ['keyterms with language multi', withLanguage('multi', '&keyterm=a')],
    ['four language hints', withLanguage('multi', repeat('language_hint', 4))],
    ['51 keyterms', withLanguage('en', repeat('keyterm', 51))],
    ['keyterms with upper-case EN', withLanguage('EN', '&keyterm=a')],
    ['a space written as %20', withLanguage('en', '&keyterm=New%20York')],
  ];
  for (const [name, query] of refused) {
    test(`refuses ${name} with 400`, async () => {
      const r = await listen(query);
      assert.equal(r.status, 400, name);
      assert.equal(typeof r.body.err_msg, 'string');
    });
  }
});

describe('session', () => {
  test('over wss: audio frames bring a final result every 10 frames; CloseStream brings metadata and a close', async () => {
    const s = await listen(LISTEN_QUERY, undefined, true);
    assert.ok(s.ws, String(s.error ?? s.status));
    for (let i = 0; i < 20; i++) s.ws.send(audio());
    s.ws.send(JSON.stringify({ type: 'KeepAlive' }));
    await until(() => s.messages.length >= 2);
    s.ws.send(JSON.stringify({ type: 'CloseStream' }));
    const closed = await s.closed;
    assert.equal(closed.code, 1000);
    assert.deepEqual(s.messages.map((m) => [m.type, m.is_final, m.channel?.alternatives[0].transcript]), [
      ['Results', true, 'heard 10 frames'], ['Results', true, 'heard 20 frames'], ['Metadata', undefined, undefined],
    ]);
    await until(async () => (await lastRecord()).closed);
    const record = await lastRecord();
    assert.equal(record.protocol, 'wss');
    assert.equal(record.headers.authorization, `Bearer ${token}`);
    assert.deepEqual(record.query[7], ['language', 'en']);
    const binary = record.frames.filter((f) => f.type === 'binary');
    assert.deepEqual(binary.map((f) => f.size), Array(20).fill(3200));
    assert.ok(binary.every((f, i) => i === 0 || f.at >= binary[i - 1].at), 'frame times in order');
    assert.deepEqual(record.frames.filter((f) => f.type === 'text').map((f) => f.text),
      ['{"type":"KeepAlive"}', '{"type":"CloseStream"}']);
    assert.equal(record.closed.code, 1000);
  });

  test('scripted sends go out after the given number of frames, in order', async () => {
    await standin.script('listen', {
      send: [
        { afterFrames: 0, results: { transcript: 'hel', isFinal: false } },
        { afterFrames: 2, ping: true },
        { afterFrames: 2, binaryBase64: 'AAEC' },
        { afterFrames: 3, json: { type: 'Results', channel: null } },
        { afterFrames: 3, text: '{"type":"Results","is_final":"yes"}' },
        { afterFrames: 4, close: 1011, reason: 'scripted' },
      ],
    });
    const s = await listen();
    await until(() => s.messages.length === 1);
    assert.equal(s.messages[0].is_final, false);
    for (let i = 0; i < 4; i++) s.ws.send(audio(320));
    const closed = await s.closed;
    assert.deepEqual(closed, { code: 1011, reason: 'scripted' });
    assert.equal(s.pings, 1);
    assert.deepEqual(s.messages.slice(1), [{ binary: 3 }, { type: 'Results', channel: null }, { type: 'Results', is_final: 'yes' }]);
    const record = await lastRecord();
    assert.deepEqual(record.sent.map((e) => e.type), ['text', 'ping', 'binary', 'text', 'text', 'close']);
  });

  test('afterMs sends without audio; a script with sends turns the default results off', async () => {
    await standin.script('listen', { send: [{ afterMs: 100, results: { transcript: 'timed' } }] });
    const s = await listen();
    for (let i = 0; i < 10; i++) s.ws.send(audio());
    await until(() => s.messages.length === 1);
    assert.equal(s.messages[0].channel.alternatives[0].transcript, 'timed');
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(s.messages.length, 1);
    s.ws.close();
  });

  test('onCloseStream can answer late results and keep the connection open', async () => {
    await standin.script('listen', { onCloseStream: { send: [{ results: { transcript: 'last words' } }], close: false } });
    const s = await listen();
    s.ws.send(JSON.stringify({ type: 'CloseStream' }));
    await until(() => s.messages.length === 1);
    assert.equal(s.messages[0].channel.alternatives[0].transcript, 'last words');
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(s.ws.readyState, s.ws.OPEN);
    s.ws.close();
  });
});

describe('faults', () => {
  test('refuse answers the handshake with the given status', async () => {
    await standin.script('listen', { refuse: 503 });
    assert.equal((await listen()).status, 503);
    assert.ok((await listen()).ws, 'the next connection is normal again');
  });

  test('drop closes the connection during the handshake', async () => {
    await standin.script('listen', { drop: true });
    const r = await listen();
    assert.ok(r.error);
    assert.equal((await lastRecord()).outcome, 'dropped');
  });

  test('a drop after N frames ends the connection without a close frame', async () => {
    await standin.script('listen', { send: [{ afterFrames: 2, drop: true }] });
    const s = await listen();
    s.ws.send(audio());
    s.ws.send(audio());
    assert.equal((await s.closed).code, 1006);
  });

  test('delayMs holds the handshake back', async () => {
    await standin.script('listen', { delayMs: 250 });
    const started = performance.now();
    const s = await listen();
    assert.ok(performance.now() - started >= 230);
    s.ws.close();
  });

  test('reset closes open sockets', async () => {
    const s = await listen();
    await standin.reset();
    assert.equal((await s.closed).code, 1006);
  });

  test('checkSpeechToken false admits any bearer token', async () => {
    await standin.config({ checkSpeechToken: false });
    const s = await listen(LISTEN_QUERY, { authorization: 'Bearer whatever' });
    assert.ok(s.ws);
    s.ws.close();
  });
});
