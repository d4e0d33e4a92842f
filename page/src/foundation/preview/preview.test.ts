import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readAll } from '../proxyFetch';
import { channelEvent, EventBus } from './events';
import { previewShortcutFor } from './keyboard';
import { MemoryFiles } from '../memoryFiles';
import { PREVIEW_TOKEN, PreviewAdapter } from './previewAdapter';
import { readPreviewQuery } from './query';
import { PreviewTranscript } from './transcript';
import { parseSignInLink } from '../auth';

function adapterFor(search = '') {
  const bus = new EventBus();
  return new PreviewAdapter({ files: new MemoryFiles(), bus, query: readPreviewQuery(search) });
}

describe('preview server', () => {
  const call = (
    adapter: PreviewAdapter,
    path: string,
    headers: Record<string, string> = { Authorization: 'Bearer t' },
    body?: string,
  ) => adapter.http({ method: 'POST', url: `http://127.0.0.1:1${path}`, headers, ...(body ? { body } : {}) });

  it.each([
    ['/api/v1/feedback', {}, 201, { ok: true }],
    ['/api/v1/me', {}, 401, { error: 'unauthorized' }],
    ['/api/v1/me', { authorization: 'Bearer t' }, 200, { email: 'alex@example.com', name: 'Alex Rivera' }],
    ['/api/v1/auth/signout', { 'x-goog-api-key': 'k' }, 204, ''],
    ['/api/ai/v1/models', undefined, 200, { models: [] }],
    ['/api/ai/v1/cachedContents', undefined, 404, { error: { code: 404, message: 'not in preview' } }],
    ['/api/v1/elsewhere', undefined, 404, { error: 'not_found' }],
  ])('%s %j', async (path, headers, status, body) => {
    const response = await call(adapterFor(), path, headers);
    expect(response.status).toBe(status);
    const text = await readAll(response);
    expect(text === '' ? '' : JSON.parse(text)).toEqual(body);
  });

  it('answers the calendar with three events, or its connect state', async () => {
    const on = JSON.parse(await readAll(await call(adapterFor(), '/api/v1/calendar/events')));
    expect(on.events).toHaveLength(3);
    const first = new Date(on.events[0].start).getTime();
    expect(first - Date.now()).toBeGreaterThan(98 * 60_000);
    expect(on.events[0].start).toMatch(/:00Z$/);
    const off = JSON.parse(await readAll(await call(adapterFor('?calendar=off'), '/api/v1/calendar/events')));
    expect(off).toEqual({ connected: false, connectUrl: expect.stringMatching(/\/account#calendar$/) });
  });

  it('streams the fake model reply as server-sent events', async () => {
    const body = JSON.stringify({
      contents: [{ parts: [{ text: 'ignored' }, { text: 'Them: what does it cost?\nThem: and pricing?' }] }],
    });
    const response = await call(adapterFor(), '/api/ai/v1/models/fast:streamGenerateContent', undefined, body);
    const events = (await readAll(response)).split('\n\n').filter(Boolean);
    const text = events
      .map((event) => JSON.parse(event.replace(/^data: /, '')).candidates[0].content.parts[0].text)
      .join('');
    expect(text).toContain('SOURCES: none');
    expect(events.every((event) => JSON.parse(event.slice(6)).candidates[0].content.parts[0].text.length <= 18)).toBe(
      true,
    );
  });
});

describe('PreviewAdapter', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('signed out, the sign-in page completes itself with a valid deep link', async () => {
    const adapter = adapterFor('?signedOut');
    expect(await adapter.getToken()).toBeUndefined();
    const links: string[] = [];
    adapter.onDeepLink((url) => links.push(url));
    await adapter.openURL('http://127.0.0.1:1/desktop/auth?state=abc&platform=linux');
    await vi.advanceTimersByTimeAsync(599);
    expect(links).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(links).toEqual([`norvu://auth?token=${PREVIEW_TOKEN}&state=abc`]);
    expect(parseSignInLink(links[0] ?? '', 'abc')).toEqual({ token: PREVIEW_TOKEN });
  });

  it('offers the update named in the address', async () => {
    expect(await adapterFor('?update=2.0.0').checkForUpdate()).toEqual({
      version: '2.0.0',
      notes: 'Faster suggestions.',
    });
    expect(await adapterFor().checkForUpdate()).toBeUndefined();
  });

  it('broadcasts reach this tab under their own names only', async () => {
    const adapter = adapterFor();
    const channel = vi.fn();
    const native = vi.fn();
    adapter.listen('shortcut', channel);
    adapter.onShortcut(native);
    await adapter.broadcast('shortcut', 'x');
    expect(channel).toHaveBeenCalledWith('x');
    expect(native).not.toHaveBeenCalled();
  });
});

describe('PreviewTranscript', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('grows partial texts two words at a time, then stops dead when cancelled', async () => {
    const bus = new EventBus();
    const seen: unknown[] = [];
    bus.subscribe('transcript', (event) => seen.push(event));
    const script = new PreviewTranscript(bus, [
      { delay: 100, speaker: 'them', text: 'one two three four five six seven' },
      { delay: 100, speaker: 'you', text: 'a b c d e' },
    ]);
    script.start();
    await vi.advanceTimersByTimeAsync(100 + 3 * 140);
    expect(seen.map((event) => (event as { text: string }).text)).toEqual([
      'one two',
      'one two three four',
      'one two three four five six',
      'one two three four five six seven',
    ]);
    await vi.advanceTimersByTimeAsync(100 + 140);
    script.stop();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(seen.at(-1)).toEqual({ speaker: 'you', kind: 'volatile', text: 'a b c d' });
  });
});

describe('preview keyboard', () => {
  const key = (code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>>) => ({
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });
  it.each([
    [key('Space', { ctrlKey: true }), 'suggest'],
    [key('Space', { ctrlKey: true, shiftKey: true }), undefined],
    [key('KeyL', { ctrlKey: true, shiftKey: true }), 'toggleRecording'],
    [key('KeyR', { ctrlKey: true, altKey: true, shiftKey: true }), 'interviewRedo'],
    [key('KeyR', { ctrlKey: true, altKey: true }), undefined],
  ])('%#', (press, action) => {
    expect(previewShortcutFor(press, [{ action: 'interviewRedo', key: 'Ctrl+Alt+Shift+KeyR' }])).toBe(action);
  });

  it('emits the shortcut event and keeps the key from the page', () => {
    const bus = new EventBus();
    const adapter = new PreviewAdapter({ files: new MemoryFiles(), bus, query: readPreviewQuery('') });
    const actions: unknown[] = [];
    bus.subscribe('shortcut', (action) => actions.push(action));
    const remove = adapter.installKeyboard(window);
    const event = new KeyboardEvent('keydown', { code: 'KeyB', ctrlKey: true, altKey: true, cancelable: true });
    window.dispatchEvent(event);
    remove();
    expect(actions).toEqual(['bookmark']);
    expect(event.defaultPrevented).toBe(true);
    expect(channelEvent('x')).toBe('bc:x');
  });
});
