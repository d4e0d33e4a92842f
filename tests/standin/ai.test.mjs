// The model proxy: event-stream framing of generated text, scripted events and faults,
// Gemini-shaped error bodies, the warm-up listing and prompt caches.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandin } from './client.mjs';
import { dataEvents, request } from './helpers.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(async () => { await standin.stop(); });
beforeEach(async () => { await standin.reset(); });

const AUTH = { authorization: 'Bearer nrv_abcdefghijklmnopqrstuv', 'content-type': 'application/json' };
const BODY = { contents: [{ role: 'user', parts: [{ text: 'hello' }] }], generationConfig: { temperature: 0.4 } };
const generate = (model = 'fast', body = BODY, headers = AUTH, query = '?alt=sse') =>
  request(`${standin.httpUrl}/api/ai/v1/models/${model}:streamGenerateContent${query}`, { method: 'POST', headers, body });
const textOf = (events) => events.map((e) => e.candidates[0].content.parts.map((p) => p.text).join('')).join('');

describe('generate', () => {
  test('streams the reply as "data:" events, each a JSON object followed by a blank line', async () => {
    await standin.config({ aiReply: 'one two three four five six' });
    const r = await generate();
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-type'], 'text/event-stream');
    assert.match(r.text, /^(data: \{.*\}\r\n\r\n)+$/);
    const events = dataEvents(r.text);
    assert.equal(events.length, 3);
    assert.equal(textOf(events), 'one two three four five six');
    assert.equal(events.at(-1).candidates[0].finishReason, 'STOP');
  });

  test('errors carry error.code, error.message and error.status', async () => {
    const cases = [
      ['no token', () => generate('fast', BODY, { 'content-type': 'application/json' }), 401, 'UNAUTHENTICATED'],
      ['unknown model', () => generate('gpt'), 404, 'NOT_FOUND'],
      ['missing alt=sse', () => generate('fast', BODY, AUTH, ''), 400, 'INVALID_ARGUMENT'],
      ['no contents', () => generate('smart', { contents: [] }), 400, 'INVALID_ARGUMENT'],
      ['unknown cache', () => generate('fast', { ...BODY, cachedContent: 'cachedContents/zz' }), 403, 'PERMISSION_DENIED'],
    ];
    for (const [name, send, code, status] of cases) {
      const r = await send();
      assert.equal(r.status, code, name);
      assert.equal(r.json.error.code, code, name);
      assert.equal(r.json.error.status, status, name);
      assert.equal(typeof r.json.error.message, 'string', name);
    }
  });

  test('scripted events: objects are framed, strings go out verbatim, gaps between them', async () => {
    await standin.script('ai.generate', {
      events: [
        { candidates: [{ content: { parts: [{ text: 'thinking', thought: true }, { text: 'Hel' }] } }] },
        ': a comment line\n\n',
        'data: not json\n\n',
        { candidates: [{ content: { parts: [{ text: 'lo' }] } }] },
        { promptFeedback: { blockReason: 'SAFETY' } },
      ],
      intervalMs: 40,
    });
    const r = await generate();
    assert.ok(r.text.includes(': a comment line\n\ndata: not json\n\n'));
    const lines = r.text.split('\n').filter((l) => l.startsWith('data:') && !l.includes('not json'));
    assert.equal(lines.length, 3);
    assert.equal(JSON.parse(lines[2].slice(5)).promptFeedback.blockReason, 'SAFETY');
    assert.ok(r.pieces.at(-1).at >= 155, 'four gaps of 40 ms between the events');
  });

  test('a stream cut after some events breaks the connection', async () => {
    await standin.script('ai.generate', { events: [{ a: 1 }, { a: 2 }, { a: 3 }], cutAfterPieces: 2 });
    const r = await generate();
    assert.deepEqual(dataEvents(r.text), [{ a: 1 }, { a: 2 }]);
    assert.ok(r.error, 'the client sees the broken stream');
  });

  test('the thinking fallback can be scripted as two 400 answers before the normal one', async () => {
    await standin.script('ai.generate', [
      { status: 400, body: { error: { code: 400, message: 'thinkingLevel is not supported' } } },
      { status: 400, body: { error: { code: 400, message: 'thinkingBudget is not supported' } } },
    ]);
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await generate()).status);
    assert.deepEqual(statuses, [400, 400, 200]);
    const seen = await standin.requests({ route: 'ai.generate' });
    assert.deepEqual(seen.map((r) => r.json.generationConfig.temperature), [0.4, 0.4, 0.4]);
  });
});

test('warm-up listing answers one model per page', async () => {
  const r = await request(`${standin.httpUrl}/api/ai/v1/models?pageSize=1`, { headers: AUTH });
  assert.equal(r.status, 200);
  assert.deepEqual(r.json, { models: [{ name: 'models/fast', displayName: 'fast' }], nextPageToken: '1' });
});

test('a cache is created, used by generate, deleted once, and refused after', async () => {
  const create = await request(`${standin.httpUrl}/api/ai/v1/cachedContents`, {
    method: 'POST', headers: AUTH,
    body: { model: 'models/smart', systemInstruction: { parts: [{ text: 'x'.repeat(400) }] }, ttl: '1800s', displayName: 'norvu-call' },
  });
  assert.equal(create.status, 200);
  const { name } = create.json;
  assert.match(name, /^cachedContents\/c\d+$/);
  assert.equal(create.json.displayName, 'norvu-call');
  assert.equal(Date.parse(create.json.expireTime) - Date.parse(create.json.createTime), 1800 * 1000);
  assert.equal((await generate('smart', { ...BODY, cachedContent: name })).status, 200);
  const del = () => request(`${standin.httpUrl}/api/ai/v1/${name}`, { method: 'DELETE', headers: AUTH });
  assert.equal((await del()).status, 200);
  assert.equal((await del()).status, 404);

  for (const body of [{ model: 'smart' }, { model: 'models/smart', ttl: '30m' }]) {
    const bad = await request(`${standin.httpUrl}/api/ai/v1/cachedContents`, { method: 'POST', headers: AUTH, body });
    assert.equal(bad.status, 400, JSON.stringify(body));
  }
});
