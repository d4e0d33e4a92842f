// Recording through the real program: start_capture with a saved sign-in, audio spoken into the test
// sound server's microphone, the stand-in's speech service, and the events the pages receive.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createWriteStream } from 'node:fs';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Speaks a tone into the microphone (the sound server's pipe source) in 100 ms pieces, in real time. */
async function speak(seconds) {
  const pipe = createWriteStream(process.env.NORVU_PULSE_PIPE);
  for (let piece = 0; piece < seconds * 10; piece++) {
    const samples = Buffer.alloc(3200);
    for (let i = 0; i < 1600; i++) {
      samples.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * (piece * 1600 + i)) / 16000)), i * 2);
    }
    pipe.write(samples);
    await sleep(100);
  }
  await new Promise((r) => pipe.end(r));
}

describe('recording sessions', () => {
  let app;
  let standin;
  const options = (standinUrl) => ({ serverUrl: standinUrl, keyterms: ['Norvu', 'Q&A'], language: 'en', languageHints: [] });

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    app = await startNorvu({ env: { NORVU_TEST_SPEECH_URL: standin.wssUrl } });
    // The main page stops a recording an earlier page may have left running: let that happen first.
    for (let i = 0; !(await app.eval('main', '!!(window.norvu && window.norvu.liveCall)')).value; i++) {
      if (i > 200) throw new Error('the main page never wired the live call');
      await sleep(50);
    }
    await app.eval('main', 'window.norvu.liveCall.recover().then(() => true)');
  });
  after(async () => {
    await app?.call('main', 'stop_capture', {});
    await app?.stop();
    await standin?.reset();
  });

  test('a saved sign-in, spoken audio and the transcript on the page', async () => {
    assert.equal((await app.call('main', 'set_token', { token: 'nrv_e2e' })).ok, true);
    const since = app.events.length;
    const started = await app.call('main', 'start_capture', { options: options(standin.httpsUrl + '/') });
    assert.equal(started.ok, true, started.error);
    assert.equal(started.value, null);

    const connected = await app.waitEvent('capture-status', (p) => p.kind === 'connected' && p.speaker === 'you', 15000, since);
    assert.deepEqual(Object.keys(connected.payload), ['kind', 'speaker']);
    await speak(3);
    const heard = await app.waitEvent('transcript', (p) => p.speaker === 'you', 15000, since);
    assert.deepEqual(Object.keys(heard.payload), ['kind', 'speaker', 'text']);
    assert.equal(heard.payload.kind, 'final');
    assert.match(heard.payload.text, /^heard \d+ frames$/);
    await app.waitEvent('capture-status', (p) => p.kind === 'audible' && p.speaker === 'you', 5000, since);

    const token = await standin.requests({ route: 'stt.token' });
    assert.equal(token.length, 1);
    assert.equal(token[0].headers.authorization, 'Bearer nrv_e2e');
    const sockets = await standin.requests({ route: 'listen' });
    assert.ok(sockets.every((s) => s.search.endsWith('&keyterm=Norvu&keyterm=Q%26A')), JSON.stringify(sockets.map((s) => s.search)));
    assert.ok(sockets.some((s) => s.frames.some((f) => f.type === 'binary' && f.size === 3200)));

    const stopped = await app.call('main', 'stop_capture', {});
    assert.deepEqual([stopped.ok, stopped.value], [true, null]);
    const last = app.events.at(-1);
    assert.deepEqual([last.event, last.payload], ['capture-status', { kind: 'stopped' }]);
    const after = app.events.length;
    await sleep(500);
    assert.equal(app.events.length, after, 'nothing of the recording after "stopped"');
  });

  test('refused starts answer the page with a text', async () => {
    const bad = await app.call('main', 'start_capture', { options: { serverUrl: 'x', keyterms: [], Language: 'en', languageHints: [] } });
    assert.equal(bad.ok, false);
    assert.equal(bad.error, 'invalid args `options` for command `start_capture`: missing field `language`');

    await app.call('main', 'clear_token', {});
    const signedOut = await app.call('main', 'start_capture', { options: options(standin.httpsUrl) });
    assert.deepEqual([signedOut.ok, signedOut.error], [false, 'Sign in to norvu to start recording.']);

    await app.call('main', 'set_token', { token: 'nrv_e2e' });
    const elsewhere = await app.call('main', 'start_capture', { options: options('http://speech.example') });
    assert.deepEqual([elsewhere.ok, elsewhere.error],
      [false, "Couldn't reach norvu's speech service (url not allowed: http://speech.example/api/v1/stt/token)."]);
  });
});
