import { afterEach, describe, expect, it } from 'vitest';
import type { HttpRequest, HttpResponse } from './adapterTypes';
import { prefsStore } from './prefs';
import { defaultServer, makeServerApi, serverBase, serverRequest, ServerError, setServerOverride } from './serverApi';

async function* pieces(...texts: string[]): AsyncGenerator<string> {
  for (const text of texts) yield text;
}

function answering(status: number, body: string, seen: HttpRequest[] = []) {
  return async (request: HttpRequest): Promise<HttpResponse> => {
    seen.push(request);
    return { status, chunks: pieces(body) };
  };
}

afterEach(() => {
  prefsStore.set('serverURL', undefined);
  setServerOverride(null);
});

describe('serverBase', () => {
  it.each([
    [undefined, null, defaultServer],
    [undefined, 'http://127.0.0.1:7000/', 'http://127.0.0.1:7000'],
    ['http://localhost:9000///', 'http://127.0.0.1:7000', 'http://localhost:9000'],
    ['', 'http://127.0.0.1:7000', 'http://127.0.0.1:7000'],
  ])('user %j, override %j', (user, override, expected) => {
    prefsStore.set('serverURL', user);
    setServerOverride(override);
    expect(serverBase()).toBe(expected);
  });
});

describe('serverRequest', () => {
  it('sends the token and JSON body only when given', async () => {
    setServerOverride('http://127.0.0.1:1');
    const seen: HttpRequest[] = [];
    await serverRequest(undefined, 'GET', '/api/v1/me', undefined, 20, answering(200, '{}', seen));
    await serverRequest('nrv_t', 'POST', '/api/v1/feedback', { a: 1 }, 20, answering(200, '{}', seen));
    expect(seen[0]).toEqual({ method: 'GET', url: 'http://127.0.0.1:1/api/v1/me', headers: {}, timeout: 20 });
    expect(seen[1]).toEqual({
      method: 'POST',
      url: 'http://127.0.0.1:1/api/v1/feedback',
      headers: { Authorization: 'Bearer nrv_t', 'Content-Type': 'application/json' },
      body: '{"a":1}',
      timeout: 20,
    });
  });

  it.each([
    [204, '', { ok: {} }],
    [200, '<html>', { ok: {} }],
    [200, '{"x":1}', { ok: { x: 1 } }],
    [500, '{"error":"db_down"}', { status: 500, code: 'db_down', message: 'norvu server error 500 (db_down).' }],
    [502, '<html>bad gateway</html>', { status: 502, code: '', message: 'norvu server error 502.' }],
    [401, '{"error":"whatever"}', { status: 401, code: 'whatever', message: 'Your sign-in expired. Sign in again.' }],
    [503, '', { status: 503, code: '', message: "norvu's server isn't fully set up yet. Try again later." }],
    [404, '{"error":{"nested":true}}', { status: 404, code: '', message: 'norvu server error 404.' }],
  ])('status %i with body %j', async (status, body, expected) => {
    const result = serverRequest('t', 'GET', '/p', undefined, 20, answering(status, body));
    if ('ok' in expected) {
      expect(await result).toEqual(expected.ok);
    } else {
      await expect(result).rejects.toMatchObject(expected);
      await expect(result).rejects.toBeInstanceOf(ServerError);
    }
  });

  it('reports an unreachable server as status 0', async () => {
    const failing = async () => {
      throw new Error('timed out');
    };
    await expect(serverRequest('t', 'GET', '/p', undefined, 20, failing)).rejects.toMatchObject({
      status: 0,
      code: 'network',
      message: "Couldn't reach norvu. Check your connection.",
    });
  });

  it('passes a broken body stream on as it is', async () => {
    async function* broken(): AsyncGenerator<string> {
      yield '{';
      throw new Error('connection reset');
    }
    const http = async () => ({ status: 200, chunks: broken() });
    const result = serverRequest('t', 'GET', '/p', undefined, 20, http);
    await expect(result).rejects.toThrow('connection reset');
    await expect(result).rejects.not.toBeInstanceOf(ServerError);
  });
});

describe('ServerApi', () => {
  it.each([
    ['me of a profile', 'me', '{"email":"a@b.c","name":7,"plan":"pro"}', { email: 'a@b.c', name: null }],
    ['me of a list', 'me', '[1]', { status: 200, code: 'bad_response' }],
    [
      'push results',
      'syncPush',
      '{"results":[{"status":"ok","stale":["meta"]},{"status":3},"x"]}',
      [
        { status: 'ok', stale: ['meta'] },
        { status: '', stale: [] },
        { status: '', stale: [] },
      ],
    ],
    ['push without results', 'syncPush', '{"results":{}}', { status: 200, code: 'bad_response' }],
    [
      'calendar not connected',
      'calendar',
      '{"connected":false,"connectUrl":"https://x.test/account#calendar"}',
      {
        connected: false,
        connectUrl: 'https://x.test/account#calendar',
      },
    ],
    ['calendar without events', 'calendar', '{"connected":true}', { connected: true, events: [] }],
    [
      'calendar drops unreadable events',
      'calendar',
      '{"connected":true,"events":[{"id":"a"},{"id":5}]}',
      {
        connected: true,
        events: [{ id: 'a' }],
      },
    ],
  ] as const)('%s', async (_name, member, body, expected) => {
    const api = makeServerApi(answering(200, body));
    const readEvent = (value: unknown) =>
      typeof (value as { id?: unknown }).id === 'string' ? (value as { id: string }) : undefined;
    const call =
      member === 'me'
        ? api.me('t')
        : member === 'syncPush'
          ? api.syncPush('t', [{}, {}, {}])
          : api.calendar('t', readEvent);
    if ('code' in expected) await expect(call).rejects.toMatchObject(expected);
    else expect(await call).toEqual(expected);
  });

  it('sends feedback as from linux, pulls with its own validator and long time-outs', async () => {
    const seen: HttpRequest[] = [];
    const api = makeServerApi(answering(200, '{"changes":[],"cursor":4}', seen));
    await api.feedback('t', { message: 'hi' });
    expect(JSON.parse(seen[0]?.body ?? '')).toEqual({ message: 'hi', source: 'linux' });
    const parse = (reply: unknown) => (typeof (reply as { cursor?: unknown }).cursor === 'number' ? reply : undefined);
    expect(await api.syncPull('t', 4, parse)).toEqual({ changes: [], cursor: 4 });
    expect(seen[1]).toMatchObject({ url: `${defaultServer}/api/v1/sync/pull?since=4`, timeout: 90 });
    await expect(api.syncPull('t', 0, () => undefined)).rejects.toMatchObject({ code: 'bad_response' });
  });
});
