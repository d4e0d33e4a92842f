import { describe, expect, it } from 'vitest';
import type { ChannelHandle } from './bridge';
import { proxyFetch, readAll } from './proxyFetch';
import { deferred, FakeBridge } from './testing/fakeBridge';

function channelOf(bridge: FakeBridge): ChannelHandle {
  const call = bridge.callsOf('http_request')[0];
  return call?.args?.onEvent as ChannelHandle;
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('proxyFetch', () => {
  it('sends the wire record with defaults and streams chunks until end', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    const response = await proxyFetch(bridge, { method: 'GET', url: 'https://example.test/a' });
    const request = bridge.callsOf('http_request')[0]?.args?.request;
    expect(request).toEqual({
      id: expect.any(Number),
      method: 'GET',
      url: 'https://example.test/a',
      headers: {},
      body: null,
      timeoutSecs: 60,
    });
    const channel = channelOf(bridge);
    bridge.send(channel, { kind: 'chunk', data: 'hel' });
    const text = readAll(response);
    await flush();
    bridge.send(channel, { kind: 'chunk', data: 'lo' });
    bridge.send(channel, { kind: 'end' });
    expect(await text).toBe('hello');
    expect(response.status).toBe(200);
    expect(bridge.closed).toEqual([channel.__channel]);
    expect(bridge.callsOf('http_cancel')).toHaveLength(0);
  });

  it('gives each request its own id', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    await proxyFetch(bridge, { method: 'GET', url: 'https://x.test' });
    await proxyFetch(bridge, { method: 'GET', url: 'https://x.test' });
    const ids = bridge.callsOf('http_request').map((call) => (call.args?.request as { id: number }).id);
    expect(new Set(ids).size).toBe(2);
  });

  it('fails the body after the pieces that came before an error message', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    const response = await proxyFetch(bridge, { method: 'GET', url: 'https://x.test' });
    bridge.send(channelOf(bridge), { kind: 'chunk', data: 'part' });
    bridge.send(channelOf(bridge), { kind: 'error', message: 'connection reset' });
    const seen: string[] = [];
    await expect(
      (async () => {
        for await (const piece of response.chunks) seen.push(piece);
      })(),
    ).rejects.toThrow('connection reset');
    expect(seen).toEqual(['part']);
  });

  it('fails with the native error text when the request cannot be made', async () => {
    const bridge = new FakeBridge().respond('http_request', () => {
      throw 'url not allowed: http://evil.test';
    });
    await expect(proxyFetch(bridge, { method: 'GET', url: 'http://evil.test' })).rejects.toThrow(
      'url not allowed: http://evil.test',
    );
    expect(bridge.closed).toHaveLength(1);
  });

  it('fails with AbortError and sends nothing when already aborted', async () => {
    const bridge = new FakeBridge();
    const controller = new AbortController();
    controller.abort();
    const failure = proxyFetch(bridge, { method: 'GET', url: 'https://x.test', signal: controller.signal });
    await expect(failure).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' });
    expect(bridge.calls).toHaveLength(0);
  });

  it('aborting before the head cancels natively and fails with "cancelled"', async () => {
    const head = deferred<number>();
    const bridge = new FakeBridge()
      .respond('http_request', () => head.promise)
      .respond('http_cancel', () => head.reject('cancelled'));
    const controller = new AbortController();
    const pending = proxyFetch(bridge, { method: 'GET', url: 'https://x.test', signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toThrow('cancelled');
    expect(bridge.callsOf('http_cancel')).toHaveLength(1);
  });

  it('aborting after the head delivers queued pieces, then ends quietly', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    const controller = new AbortController();
    const response = await proxyFetch(bridge, { method: 'GET', url: 'https://x.test', signal: controller.signal });
    bridge.send(channelOf(bridge), { kind: 'chunk', data: 'queued' });
    controller.abort();
    expect(await readAll(response)).toBe('queued');
    expect(bridge.callsOf('http_cancel')).toHaveLength(1);
  });

  it('aborting while the reader waits ends the body without an error', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    const controller = new AbortController();
    const response = await proxyFetch(bridge, { method: 'GET', url: 'https://x.test', signal: controller.signal });
    const text = readAll(response);
    await flush();
    controller.abort();
    expect(await text).toBe('');
  });

  it('cancels the native request when the reader stops early', async () => {
    const bridge = new FakeBridge().respond('http_request', () => 200);
    const response = await proxyFetch(bridge, { method: 'GET', url: 'https://x.test' });
    bridge.send(channelOf(bridge), { kind: 'chunk', data: 'first' });
    for await (const piece of response.chunks) {
      expect(piece).toBe('first');
      break;
    }
    const id = (bridge.callsOf('http_request')[0]?.args?.request as { id: number }).id;
    expect(bridge.callsOf('http_cancel').map((call) => call.args)).toEqual([{ id }]);
    expect(bridge.closed).toHaveLength(1);
  });
});
