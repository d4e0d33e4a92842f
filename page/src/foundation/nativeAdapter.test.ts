import { describe, expect, it, vi } from 'vitest';
import { cacheWriter } from './cacheWrites';
import { createNativeAdapter, STAT_PART } from './nativeAdapter';
import { FakeBridge, TextAnswer } from './testing/fakeBridge';

describe('NativeAdapter', () => {
  it.each([
    [
      'readText of a missing file',
      'read_text',
      null,
      (a: ReturnType<typeof createNativeAdapter>) => a.readText('x'),
      undefined,
    ],
    ['readText of a file', 'read_text', 'body', (a: ReturnType<typeof createNativeAdapter>) => a.readText('x'), 'body'],
    [
      'getToken without a token',
      'get_token',
      null,
      (a: ReturnType<typeof createNativeAdapter>) => a.getToken(),
      undefined,
    ],
    [
      'checkForUpdate when current',
      'check_for_update',
      null,
      (a: ReturnType<typeof createNativeAdapter>) => a.checkForUpdate(),
      undefined,
    ],
    [
      'stat keeps order and turns null into absent',
      'file_stats',
      [null, { modifiedMs: 5, size: 2 }, null],
      (a: ReturnType<typeof createNativeAdapter>) => a.stat(['d', 'f', 'm']),
      [undefined, { modifiedMs: 5, size: 2 }, undefined],
    ],
  ])('%s', async (_name, cmd, answer, call, expected) => {
    const bridge = new FakeBridge().respond(cmd, () => answer);
    expect(await call(createNativeAdapter(bridge))).toEqual(expected);
  });

  it('looks at a large list of files in parts, answered in their order', async () => {
    const paths = Array.from({ length: 2 * STAT_PART + 3 }, (_, i) => `calls/${i}/call.json`);
    // Each file's size is its number, so that the answer shows its order.
    const bridge = new FakeBridge().respond('file_stats', (args) =>
      (args as { paths: string[] }).paths.map((path) => ({ modifiedMs: 1, size: Number(path.split('/')[1]) })),
    );
    const stats = await createNativeAdapter(bridge).stat(paths);
    expect(bridge.callsOf('file_stats').map((call) => (call.args as { paths: string[] }).paths.length)).toEqual([
      STAT_PART,
      STAT_PART,
      3,
    ]);
    expect(stats.map((stat) => stat?.size)).toEqual(paths.map((_, i) => i));
  });

  it('maps members to commands with their argument keys', async () => {
    const shot = { mime: 'image/jpeg', data: '', thumbnail: [], pid: null };
    const bridge = new FakeBridge().respond('capture_screen', () => shot);
    const adapter = createNativeAdapter(bridge);
    await adapter.writeText('a/b.txt', 'hi');
    await adapter.openURL('https://x.test');
    await adapter.setOpenAtLogin(true);
    await adapter.setOpenAtLogin(false);
    await adapter.broadcast('panel-state', { n: 1 });
    await adapter.broadcast('panel-state', { n: 2 }, 'panel');
    await adapter.captureScreen('display');
    await adapter.startWindowMove();
    expect(bridge.calls).toEqual([
      { cmd: 'write_text', args: { path: 'a/b.txt', text: 'hi' } },
      { cmd: 'plugin:opener|open_url', args: { url: 'https://x.test' } },
      { cmd: 'plugin:autostart|enable', args: undefined },
      { cmd: 'plugin:autostart|disable', args: undefined },
      { cmd: 'plugin:event|emit', args: { event: 'panel-state', payload: { n: 1 } } },
      { cmd: 'plugin:event|emit_to', args: { target: 'panel', event: 'panel-state', payload: { n: 2 } } },
      { cmd: 'capture_screen', args: { kind: 'display', pid: null } },
      { cmd: 'start_window_move', args: undefined },
    ]);
  });

  it('rejects with the native error text as a plain string', async () => {
    const bridge = new FakeBridge().respond('install_update', () => {
      throw 'update_download_unavailable';
    });
    await expect(createNativeAdapter(bridge).installUpdate('x')).rejects.toBe('update_download_unavailable');
  });

  it('refuses an answer that does not have the documented shape', async () => {
    const bridge = new FakeBridge().respond('list_dir', () => [{ name: 3 }]);
    await expect(createNativeAdapter(bridge).listDir('')).rejects.toBe('unexpected answer from list_dir');
  });

  it('hands handlers checked payloads and nothing for payload-less events', () => {
    const bridge = new FakeBridge();
    const adapter = createNativeAdapter(bridge);
    const transcript = vi.fn();
    const ended = vi.fn();
    adapter.onTranscript(transcript);
    adapter.onCallEnded(ended);
    bridge.emit('transcript', { speaker: 'you', kind: 'final', text: 'hi' });
    bridge.emit('transcript', { speaker: 'robot', kind: 'final', text: 'dropped' });
    bridge.emit('call-ended', null);
    expect(transcript.mock.calls).toEqual([[{ speaker: 'you', kind: 'final', text: 'hi' }]]);
    expect(ended.mock.calls).toEqual([[]]);
  });

  it('stops calling a handler once unsubscribed', () => {
    const bridge = new FakeBridge();
    const handler = vi.fn();
    const stop = createNativeAdapter(bridge).listen('panel-hello', handler);
    stop();
    bridge.emit('panel-hello', {});
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.listenerCount('panel-hello')).toBe(0);
  });

  it('copy answers whether the clipboard took the text, and never fails', async () => {
    const clipboard = (writeText: () => Promise<void>) =>
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    clipboard(() => Promise.reject(new Error('denied')));
    await expect(createNativeAdapter(new FakeBridge()).copy('x')).resolves.toBe(false);
    clipboard(() => Promise.resolve());
    await expect(createNativeAdapter(new FakeBridge()).copy('x')).resolves.toBe(true);
  });
});

describe('answers with an entry per saved call', () => {
  it.each([
    ['list_dir', (a: ReturnType<typeof createNativeAdapter>) => a.listDir('calls'), [{ name: 'a', isDir: 'yes' }]],
    ['list_dir', (a: ReturnType<typeof createNativeAdapter>) => a.listDir('calls'), { name: 'a' }],
    ['list_dir', (a: ReturnType<typeof createNativeAdapter>) => a.listFolders?.('calls'), ['a', 1]],
    ['list_dir', (a: ReturnType<typeof createNativeAdapter>) => a.listFolders?.('calls'), 'a'],
    ['file_stats', (a: ReturnType<typeof createNativeAdapter>) => a.stat(['a']), [{ size: 1 }]],
    ['file_stats', (a: ReturnType<typeof createNativeAdapter>) => a.stat(['a']), [7]],
    ['read_call_heads', (a: ReturnType<typeof createNativeAdapter>) => a.readCallHeads?.(['a']), [{ size: 1 }]],
    [
      'read_call_heads',
      (a: ReturnType<typeof createNativeAdapter>) => a.readCallHeads?.(['a']),
      [{ text: 1, size: 1, modifiedMs: 2 }],
    ],
    ['read_cached_heads', (a: ReturnType<typeof createNativeAdapter>) => a.readCachedHeads?.(8), { heads: [] }],
    [
      'read_cached_heads',
      (a: ReturnType<typeof createNativeAdapter>) => a.readCachedHeads?.(8),
      [{ head: { id: 'a' }, size: 1, modifiedMs: 2 }],
    ],
  ])('refuses a malformed answer from %s', async (cmd, call, answer) => {
    const bridge = new FakeBridge().respond(cmd, () => answer);
    await expect(call(createNativeAdapter(bridge))).rejects.toBe(`unexpected answer from ${cmd}`);
  });

  it.each([
    ['at a start of the program', false, 1],
    ['after its web process ended', true, 0],
  ])('%s takes the heads the program took from the head cache only then', async (_when, restarted, asked) => {
    window.__NORVU_RESTARTED__ = restarted;
    try {
      const head = { name: 'a', head: { id: 'a' }, size: 1, modifiedMs: 2 };
      const bridge = new FakeBridge()
        .respond('plugin:cache|cached_heads', () => 1)
        .respond('read_cached_heads', () => [head])
        .respond('read_call_heads', () => [{ head: { id: 'a' }, size: 1, modifiedMs: 2, cached: true }]);
      const adapter = createNativeAdapter(bridge);
      expect(adapter.restarted).toBe(restarted);
      expect(await adapter.cachedHeads?.()).toBe(restarted ? undefined : 1);
      expect(await adapter.readCachedHeads?.(8)).toHaveLength(asked);
      await adapter.readCallHeads?.(['calls/a/call.json']);
      expect(bridge.callsOf('plugin:cache|cached_heads')).toHaveLength(asked);
      expect(bridge.callsOf('read_cached_heads')).toHaveLength(asked);
      // Every head from its file: none read ahead, none from the head cache.
      expect(bridge.callsOf('read_call_heads')[0]?.args?.readAhead).toBe(restarted ? false : undefined);
    } finally {
      delete window.__NORVU_RESTARTED__;
    }
  });

  it('takes each call head as the value the reader sent or as its text', async () => {
    const stamp = { size: 1, modifiedMs: 2 };
    const bridge = new FakeBridge().respond('read_call_heads', () => [
      { head: { id: 'a' }, ...stamp },
      { text: '{"id":"b"}', ...stamp },
      null,
    ]);
    expect(await createNativeAdapter(bridge).readCallHeads?.(['a', 'b', 'c'])).toStrictEqual([
      { head: { id: 'a' }, stamp },
      { text: '{"id":"b"}', stamp },
      undefined,
    ]);
  });

  it.each(['[0,3]', '[0,4,0]', '[-1,1,0]', '[0,1,-1]', '[0.5,1,0]', '"0,1,0"'])(
    'refuses a head whose summary, set apart, is said to lie at %s of the texts after the JSON',
    async (where) => {
      const answer = new TextAnswer(`[{"head":{"id":"a"},"summary":${where},"size":1,"modifiedMs":2}]\nabc`);
      const bridge = new FakeBridge().respond('read_call_heads', () => answer);
      await expect(createNativeAdapter(bridge).readCallHeads?.(['a'])).rejects.toBe(
        'unexpected answer from read_call_heads',
      );
    },
  );

  it("takes each head's summary apart, where the program set it apart, without parsing it", async () => {
    const stamp = { size: 1, modifiedMs: 2 };
    const summaries = '{"overview":"Zoë ☕ 𝄞"}{"overview":"b"}';
    const heads = `{"head":{"id":"a"},"summary":[0,23,2],"size":1,"modifiedMs":2}`;
    const bridge = new FakeBridge()
      .respond(
        'read_call_heads',
        () => new TextAnswer(`[${heads},{"head":{"id":"c"},"size":1,"modifiedMs":2}]\n${summaries}`),
      )
      .respond(
        'read_cached_heads',
        () =>
          new TextAnswer(`[{"name":"b","head":{"id":"b"},"summary":[23,16,0],"size":1,"modifiedMs":2}]\n${summaries}`),
      );
    const adapter = createNativeAdapter(bridge);
    const parse = vi.spyOn(JSON, 'parse');
    const read = await adapter.readCallHeads?.(['a', 'c']);
    const cached = await adapter.readCachedHeads?.(1);
    expect(parse.mock.calls.map(([text]) => (text as string).includes('overview'))).toEqual([false, false]);
    parse.mockRestore();
    expect(read).toStrictEqual([
      { head: { id: 'a' }, summary: { text: summaries, from: 0, to: 23, openItems: 2 }, stamp },
      { head: { id: 'c' }, stamp },
    ]);
    expect(cached).toStrictEqual([
      { name: 'b', head: { id: 'b' }, summary: { text: summaries, from: 23, to: 39, openItems: 0 }, stamp },
    ]);
    expect(summaries.slice(0, 23)).toBe('{"overview":"Zoë ☕ 𝄞"}');
    expect(bridge.calls.map(({ args }) => args?.['summariesApart'])).toEqual([true, true]);
  });

  it("takes the program's cached heads with their folders' names and stamps", async () => {
    const bridge = new FakeBridge().respond('read_cached_heads', (args) =>
      (args as { most: number }).most === 2
        ? [{ name: 'a', head: { id: 'a' }, size: 1, modifiedMs: 2, changedMs: 3 }]
        : [],
    );
    expect(await createNativeAdapter(bridge).readCachedHeads?.(2)).toStrictEqual([
      { name: 'a', head: { id: 'a' }, stamp: { size: 1, modifiedMs: 2, changedMs: 3 } },
    ]);
  });

  it('parses the answers of a burst one per turn, with the timers due by then run between them', async () => {
    const order: string[] = [];
    const parse = JSON.parse;
    const parsing = vi.spyOn(JSON, 'parse').mockImplementation((text: string) => {
      // A timer falls due while the first answer is parsed (a drawing, a heartbeat).
      if (order.length === 0) setTimeout(() => order.push('timer'), 0);
      order.push('parse');
      return parse(text) as unknown;
    });
    let arrive = (): void => {};
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    const bridge = new FakeBridge().respond('read_call_heads', async () => {
      await arrived;
      return [{ head: { id: 'a' }, size: 1, modifiedMs: 2 }];
    });
    const adapter = createNativeAdapter(bridge);
    try {
      const reads = Promise.all([adapter.readCallHeads?.(['a']), adapter.readCallHeads?.(['b'])]);
      arrive();
      await reads;
    } finally {
      parsing.mockRestore();
    }
    expect(order).toEqual(['parse', 'timer', 'parse']);
  });

  it("asks for a folder's folder names alone and parses them in a turn of their own, after the timers due", async () => {
    const order: string[] = [];
    const parse = JSON.parse;
    const parsing = vi.spyOn(JSON, 'parse').mockImplementation((text: string) => {
      order.push('parse');
      return parse(text) as unknown;
    });
    const bridge = new FakeBridge().respond('list_dir', (args) => {
      // The timer falls due once the answer is on its way, before the page has taken it in.
      setTimeout(() => order.push('timer'), 0);
      return (args as { foldersOnly?: boolean }).foldersOnly === true ? ['a', 'b'] : [];
    });
    try {
      expect(await createNativeAdapter(bridge).listFolders?.('calls')).toEqual(['a', 'b']);
    } finally {
      parsing.mockRestore();
    }
    expect(order).toEqual(['timer', 'parse']);
  });

  it('keeps only the known members of a folder entry', async () => {
    const bridge = new FakeBridge().respond('list_dir', () => [{ name: 'a', isDir: true, extra: 1 }]);
    expect(await createNativeAdapter(bridge).listDir('calls')).toStrictEqual([{ name: 'a', isDir: true }]);
  });
});

describe('cache files written through the bridge', () => {
  const written = (bridge: FakeBridge) =>
    bridge.calls.map(({ cmd, args }) => [cmd.replace('plugin:cache|', ''), args?.['first'], args?.['last']]);

  it('sends a large text in pieces, never splitting a surrogate pair, and one file’s writes in order', async () => {
    const bridge = new FakeBridge();
    const write = cacheWriter((cmd, args) => bridge.invoke(cmd, args), 4);
    const text = 'abc😀defghij';
    await Promise.all([write('a.json', text), write('a.json', 'ok'), write('a.json', ['given ', 'in pieces'])]);
    const calls = written(bridge);
    const pieces = bridge.calls.slice(0, -3).map(({ args }) => args?.['text'] as string);
    expect(calls.slice(0, -3)).toEqual(pieces.map((_, i) => ['write_piece', i === 0, i === pieces.length - 1]));
    expect(calls.slice(-3)).toEqual([
      ['write_text', undefined, undefined],
      ['write_piece', true, false],
      ['write_piece', false, true],
    ]);
    expect(pieces.join('')).toBe(text);
    const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
    expect(pieces.some((piece) => lone.test(piece))).toBe(false);
  });

  it('packs the head cache the program reads however short, so that no damage in it goes unchecked', async () => {
    const bridge = new FakeBridge().respond('plugin:cache|write_text', () => null);
    const adapter = createNativeAdapter(bridge);
    const short = '{"version":1,"heads":[]}';
    await adapter.writeCache?.('call-heads.json', short);
    await adapter.writeCache?.('search-calls.json', short);
    const sent = bridge.calls.map(({ args }) => [args?.['name'], args?.['text']]);
    expect(sent[0]?.[0]).toBe('call-heads.json');
    expect(sent[0]?.[1]).toMatch(/^H4sI/);
    expect(sent[1]).toEqual(['search-calls.json', short]);
  });

  it('packs each text inside its file’s turn, so a slow packing never lets a later write overtake it', async () => {
    const bridge = new FakeBridge();
    const pack = async (text: string | readonly string[]) => {
      const joined = typeof text === 'string' ? text : text.join('');
      await new Promise((resolve) => setTimeout(resolve, joined === 'first' ? 20 : 0));
      return `packed ${joined}`;
    };
    const write = cacheWriter((cmd, args) => bridge.invoke(cmd, args), 64, pack);
    await Promise.all([write('a.json', 'first'), write('a.json', 'second')]);
    expect(bridge.calls.map(({ args }) => args?.['text'])).toEqual(['packed first', 'packed second']);
  });
});
