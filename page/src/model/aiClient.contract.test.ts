// @vitest-environment node
// AiClient and CallAiSession against the stand-in's model proxy, through the same HTTP road the page
// uses: thinking options, prompt caches and their failures, and what a cut reply leaves behind.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HttpRequest, HttpResponse } from '../foundation/adapterTypes';
import {
  nodeHttp,
  type RecordedRequest,
  type Standin,
  standinPresent,
  startStandin,
} from '../foundation/testing/standin';
import { AiClient } from './aiClient';
import { AiError } from './aiError';
import { CacheFailures, CallAiSession } from './callAiSession';
import { ThinkingMemory } from './thinkingMemory';
import { collect, memoryStorage, textEvent } from './testing/modelDoubles';

const TOKEN = 'nrv_modelclienttoken';
const REPLY = 'SAY: We can start with a pilot.\nNOTE: Ask about their data.';
const LONG_SYSTEM = 'x'.repeat(16_384);

const refusal = (status: number, message = 'refused') => ({
  status,
  body: { error: { code: status, message, status: 'INVALID_ARGUMENT' } },
});

describe.skipIf(!standinPresent)('model client against the stand-in', () => {
  let standin: Standin;
  let storage: ReturnType<typeof memoryStorage>;
  let failures: CacheFailures;
  let clock: number;
  let http: (request: HttpRequest) => Promise<HttpResponse>;

  const client = (options: { model?: string; apiKey?: string; webSearch?: boolean } = {}) =>
    new AiClient({
      apiKey: options.apiKey ?? ` ${TOKEN} `,
      model: options.model,
      baseURL: `${standin.httpUrl}/api/ai/v1//`,
      maxOutputTokens: 500,
      webSearch: options.webSearch ?? false,
      http,
      thinking: new ThinkingMemory(storage),
    });
  const session = (system: string, aiClient = client()) =>
    new CallAiSession(aiClient, system, { now: () => clock, failures });
  const generates = () => standin.requests({ route: 'ai.generate' });
  const bodyOf = (request: RecordedRequest | undefined) =>
    request?.json as {
      generationConfig: Record<string, unknown>;
      cachedContent?: string;
      system_instruction?: unknown;
    };
  const creates = () => standin.requests({ route: 'ai.cache.create' });
  const deletes = () => standin.requests({ route: 'ai.cache.delete' });
  const cacheReady = async (ai: CallAiSession, name?: string) =>
    vi.waitFor(() => expect(ai.cache?.name).toEqual(name ?? expect.any(String)), { timeout: 3000 });

  beforeAll(async () => {
    standin = await startStandin();
  }, 20_000);
  afterAll(async () => {
    await standin?.stop();
  });
  beforeEach(async () => {
    await standin.reset();
    await standin.config({ aiReply: REPLY });
    storage = memoryStorage();
    failures = new CacheFailures();
    clock = 1_000_000;
    http = nodeHttp;
  });

  it('sends the generate request with the proxy name, bearer, temperature, limits and images', async () => {
    const ai = client({ model: 'models/gemini-flash-lite-latest', webSearch: true });
    const text = await collect(ai.stream('Be brief.', 'Hello?', undefined, [{ mime: 'image/jpeg', data: 'AAAA' }]));
    expect(text).toBe(REPLY);
    const [request] = await generates();
    expect(request?.path).toBe('/api/ai/v1/models/fast:streamGenerateContent');
    expect(request?.search).toBe('?alt=sse');
    expect(request?.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(request?.headers['content-type']).toBe('application/json');
    expect(Object.keys(request?.json as object)).toEqual([
      'contents',
      'generationConfig',
      'system_instruction',
      'tools',
    ]);
    expect(request?.json).toEqual({
      contents: [
        { role: 'user', parts: [{ inline_data: { mime_type: 'image/jpeg', data: 'AAAA' } }, { text: 'Hello?' }] },
      ],
      generationConfig: { temperature: 0.4, maxOutputTokens: 1524, thinkingConfig: { thinkingLevel: 'low' } },
      system_instruction: { parts: [{ text: 'Be brief.' }] },
      tools: [{ google_search: {} }],
    });
    expect(ai.memoryKey).toBe(`${new URL(standin.httpUrl).host}/gemini-flash-lite-latest`);
  });

  it('takes the budget when the level is refused, remembers it and sends it alone next time', async () => {
    await standin.script('ai.generate', refusal(400, 'thinkingLevel is not supported'));
    const ai = client({ model: 'gemini-flash-latest' });
    expect(await collect(ai.stream('s', 'u'))).toBe(REPLY);
    const key = `thinking:${new URL(standin.httpUrl).host}/gemini-flash-latest`;
    expect(storage.values.get(key)).toBe('budget:1024');
    await collect(client({ model: 'gemini-flash-latest' }).stream('s', 'u'));
    const sent = (await generates()).map((request) => bodyOf(request).generationConfig);
    expect(sent).toEqual([
      { temperature: 0.4, maxOutputTokens: 1524, thinkingConfig: { thinkingLevel: 'low' } },
      { temperature: 0.4, maxOutputTokens: 1524, thinkingConfig: { thinkingBudget: 1024 } },
      { temperature: 0.4, maxOutputTokens: 1524, thinkingConfig: { thinkingBudget: 1024 } },
    ]);
    expect((await generates())[0]?.path).toBe('/api/ai/v1/models/smart:streamGenerateContent');
  });

  it('reports the last refusal when all three options are refused', async () => {
    await standin.script('ai.generate', [refusal(400, 'one'), refusal(400, 'two'), refusal(400, 'no thinking either')]);
    const failure = collect(client().stream('s', 'u'));
    await expect(failure).rejects.toMatchObject({ status: 400, message: 'no thinking either', kind: 'http' });
    const sent = (await generates()).map((request) => bodyOf(request).generationConfig.thinkingConfig);
    expect(sent).toEqual([{ thinkingLevel: 'low' }, { thinkingBudget: 1024 }, undefined]);
    expect(storage.values.size).toBe(0);
  });

  it('remembers "default" when only no thinking setting is taken', async () => {
    await standin.script('ai.generate', [refusal(400), refusal(400)]);
    await collect(client().stream('s', 'u'));
    expect([...storage.values.values()]).toEqual(['default']);
    expect(bodyOf((await generates())[2]).generationConfig.maxOutputTokens).toBe(1524);
  });

  it('raises a refused remembered option once and forgets it', async () => {
    const ai = client();
    new ThinkingMemory(storage).remember(ai.memoryKey, { kind: 'budget', budget: 1024 });
    await standin.script('ai.generate', refusal(400, 'budget refused'));
    await expect(collect(ai.stream('s', 'u'))).rejects.toMatchObject({ status: 400, message: 'budget refused' });
    expect(await generates()).toHaveLength(1);
    expect(storage.values.size).toBe(0);
    expect(await collect(ai.stream('s', 'u'))).toBe(REPLY);
    expect(storage.values.get(`thinking:${ai.memoryKey}`)).toBe('level:low');
  });

  it.each([
    [401, { error: { code: 401, message: 'Missing or invalid sign-in token.' } }, 'Missing or invalid sign-in token.'],
    [503, { error: 'not_configured' }, 'not_configured'],
    [502, '<html>Bad gateway</html>', '<html>Bad gateway</html>'],
  ])('turns a %i answer into an AiError', async (status, body, message) => {
    await standin.script('ai.generate', { status, body });
    const failure = collect(client().stream('s', 'u'));
    await expect(failure).rejects.toBeInstanceOf(AiError);
    await expect(failure).rejects.toMatchObject({ status, message });
  });

  it('needs a sign-in before any request', async () => {
    await expect(collect(client({ apiKey: '  ' }).stream('s', 'u'))).rejects.toMatchObject({ kind: 'missingKey' });
    expect(await generates()).toHaveLength(0);
  });

  it('creates and deletes a prompt cache with the proxy names', async () => {
    const ai = client();
    const name = await ai.createCache('system', 1800, 'norvu-call');
    const [create] = await creates();
    expect(create?.json).toEqual({
      model: 'models/fast',
      systemInstruction: { parts: [{ text: 'system' }] },
      ttl: '1800s',
      displayName: 'norvu-call',
    });
    await ai.deleteCache(name);
    const [removal] = await deletes();
    expect(removal?.path).toBe(`/api/ai/v1/${name}`);
    expect(removal?.answer?.status).toBe(200);
    await standin.script('ai.cache.create', { status: 200, body: { other: 1 } });
    await expect(ai.createCache('system', 1800, 'norvu-call')).rejects.toMatchObject({
      status: 200,
      message: 'cachedContents reply had no name',
    });
  });

  it('swallows warm-up and delete failures', async () => {
    await standin.script('ai.models', { drop: true });
    await standin.script('ai.cache.delete', { status: 500, body: 'down' });
    const ai = client();
    await expect(ai.warmUp()).resolves.toBeUndefined();
    await expect(ai.deleteCache('cachedContents/gone')).resolves.toBeUndefined();
    http = () => Promise.reject(new Error('no network'));
    await expect(client().warmUp()).resolves.toBeUndefined();
    await expect(client().deleteCache('cachedContents/x')).resolves.toBeUndefined();
    const [warm] = await standin.requests({ route: 'ai.models' });
    expect(warm?.search).toBe('?pageSize=1');
  });

  it('fails a reply whose connection is cut after some text, and does not keep it', async () => {
    const ai = session('short system');
    await standin.script('ai.generate', {
      events: [textEvent('SAY: We can '), textEvent('start with a pilot.'), textEvent(' More.')],
      intervalMs: 30,
      cutAfterPieces: 2,
    });
    const pieces: string[] = [];
    const reading = (async () => {
      for await (const piece of ai.stream('Question?', 'Question?', undefined, true)) pieces.push(piece);
    })();
    await expect(reading).rejects.toThrow();
    expect(pieces.join('')).toContain('SAY: We can');
    // The same request again is asked of the model, not answered with the cut reply.
    expect(await collect(ai.stream('Question?', 'Question?', undefined, true))).toBe(REPLY);
    expect(await generates()).toHaveLength(2);
    expect(await collect(ai.stream('Question?', 'Question?', undefined, true))).toBe(REPLY);
    expect(await generates()).toHaveLength(2);
  });

  it('keeps only whole, non-empty, unaborted replies of an unchanged prompt', async () => {
    const ai = session('short system');
    await standin.config({ aiReply: 'SOURCES: none' });
    await collect(ai.stream('empty?', 'empty?', undefined, true));
    await collect(ai.stream('empty?', 'empty?', undefined, true));
    expect(await generates()).toHaveLength(2);
    await standin.config({ aiReply: REPLY });
    const controller = new AbortController();
    for await (const _piece of ai.stream('stop?', 'stop?', controller.signal, true)) controller.abort();
    await collect(ai.stream('no key?'));
    await collect(ai.stream('no key?'));
    expect(await generates()).toHaveLength(5);
    await collect(ai.stream('kept?', 'kept?', undefined, true));
    ai.update('another system');
    await collect(ai.stream('kept?', 'kept?', undefined, true));
    expect(await generates()).toHaveLength(7);
  });

  it('caches a long system prompt only, and asks with the cache', async () => {
    const short = session('y'.repeat(16_000));
    short.prepare();
    const long = session(LONG_SYSTEM);
    long.prepare();
    await cacheReady(long);
    expect(await creates()).toHaveLength(1);
    expect(await standin.requests({ route: 'ai.models' })).toHaveLength(2);
    await collect(long.stream('Question?'));
    const [request] = await generates();
    expect(bodyOf(request).cachedContent).toBe(long.cache?.name);
    expect(bodyOf(request).system_instruction).toBeUndefined();
    await long.end();
    expect((await deletes()).map((request) => request.path)).toEqual([
      `/api/ai/v1/${request && bodyOf(request).cachedContent}`,
    ]);
  });

  it('resends inline after a 403 on the cache, rebuilds it once, then stays inline', async () => {
    const ai = session(LONG_SYSTEM);
    ai.prepare();
    await cacheReady(ai);
    const first = ai.cache?.name;
    await standin.script('ai.generate', refusal(403, 'CachedContent not found'));
    expect(await collect(ai.stream('One?'))).toBe(REPLY);
    let sent = (await generates()).map((request) => bodyOf(request));
    expect(sent.map((body) => body.cachedContent)).toEqual([first, undefined]);
    expect(sent[1]?.system_instruction).toEqual({ parts: [{ text: LONG_SYSTEM }] });
    await vi.waitFor(() => expect(ai.cache?.name).not.toBe(first), { timeout: 3000 });
    await cacheReady(ai);
    const second = ai.cache?.name;
    await standin.script('ai.generate', refusal(403, 'CachedContent not found'));
    expect(await collect(ai.stream('Two?'))).toBe(REPLY);
    await collect(ai.stream('Three?'));
    sent = (await generates()).map((request) => bodyOf(request));
    expect(sent.map((body) => body.cachedContent)).toEqual([first, undefined, second, undefined, undefined]);
    expect(await creates()).toHaveLength(2);
    expect(ai.cache).toBeUndefined();
  });

  it('does not resend a 429 or a failure after text', async () => {
    const ai = session(LONG_SYSTEM);
    ai.prepare();
    await cacheReady(ai);
    await standin.script('ai.generate', refusal(429, 'slow down'));
    await expect(collect(ai.stream('One?'))).rejects.toMatchObject({ status: 429 });
    expect(await generates()).toHaveLength(1);
    expect(ai.cache).toBeDefined();
  });

  it('stops cache attempts for a host and model after a failed creation', async () => {
    await standin.script('ai.cache.create', refusal(400, 'caching unavailable'));
    const first = session(LONG_SYSTEM);
    first.prepare();
    await vi.waitFor(() => expect(failures.has(first.client.memoryKey)).toBe(true));
    const later = session(LONG_SYSTEM);
    later.prepare();
    const otherModel = session(LONG_SYSTEM, client({ model: 'gemini-flash-latest' }));
    otherModel.prepare();
    await cacheReady(otherModel);
    expect((await creates()).map((request) => (request.json as { model: string }).model)).toEqual([
      'models/fast',
      'models/smart',
    ]);
    expect(later.cache).toBeUndefined();
  });

  it('deletes a cache that arrives after the prompt changed, or after the end', async () => {
    await standin.script('ai.cache.create', { delayMs: 300 });
    const ai = session(LONG_SYSTEM);
    ai.prepare();
    await standin.waitForRequests({ route: 'ai.cache.create' }, { count: 1 });
    ai.update(`${LONG_SYSTEM}!`);
    await cacheReady(ai);
    await vi.waitFor(async () => expect(await deletes()).toHaveLength(1), { timeout: 3000 });
    const kept = ai.cache?.name;
    expect((await deletes())[0]?.path).not.toBe(`/api/ai/v1/${kept}`);

    await standin.script('ai.cache.create', { delayMs: 200 });
    const ended = session(LONG_SYSTEM);
    ended.prepare();
    await ended.end();
    await vi.waitFor(async () => expect(await deletes()).toHaveLength(2), { timeout: 3000 });
    expect(ended.cache).toBeUndefined();
  });

  it('renews an old cache, and stops using one about to expire', async () => {
    const ai = session(LONG_SYSTEM);
    ai.prepare();
    await cacheReady(ai);
    const first = ai.cache?.name;
    clock += 1_680_000;
    await collect(ai.stream('Still fresh?'));
    expect(await creates()).toHaveLength(1);
    clock += 1_000;
    await collect(ai.stream('Renew?'));
    await vi.waitFor(() => expect(ai.cache?.name).not.toBe(first), { timeout: 3000 });
    await vi.waitFor(async () =>
      expect((await deletes()).map((request) => request.path)).toEqual([`/api/ai/v1/${first}`]),
    );
    const sent = (await generates()).map((request) => bodyOf(request).cachedContent);
    expect(sent).toEqual([first, first]);

    const second = ai.cache?.name;
    clock += 1_796_000;
    await collect(ai.stream('Expired?'));
    expect(bodyOf((await generates())[2]).cachedContent).toBeUndefined();
    await vi.waitFor(() => expect(ai.cache?.name).not.toBe(second ?? ''), { timeout: 3000 });
    expect(ai.cache).toBeDefined();
  });
});
