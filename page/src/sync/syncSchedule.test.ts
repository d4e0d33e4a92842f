// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../foundation/store';
import { delaySeconds, SyncEngine } from './syncEngine';
import { profileSyncDelay, startSyncSchedule } from './syncSchedule';
import { memoryHost } from './testing/memoryHost';

class KeyStore extends ObservableStore {
  constructor(public key: string) {
    super();
  }
  set(key: string): void {
    this.key = key;
    this.changed();
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(new Date('2025-03-01T09:00:00Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the delay before the next cycle', () => {
  it.each([
    [undefined, 0, 30],
    [undefined, 1, 60],
    [undefined, 2, 120],
    [undefined, 3, 240],
    [undefined, 4, 300],
    [undefined, 9, 300],
    [15, 0, 15],
    [15, 2, 60],
    [600, 0, 600],
    // A failure never brings the next try closer than the server asked.
    [600, 1, 600],
    [600, 5, 600],
  ])('pollSeconds %s after %i failures: %i s', (poll, failures, seconds) => {
    expect(delaySeconds(poll, failures)).toBe(seconds);
  });
});

describe('startSyncSchedule', () => {
  function scheduled() {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    const auth = new KeyStore('t|ann@example.com');
    const prefs = new KeyStore('profile');
    const runs = vi.spyOn(engine, 'run');
    const stop = startSyncSchedule(engine, {
      auth: Object.assign(auth, { signInKey: () => auth.key }),
      prefs: Object.assign(prefs, { profileKey: () => prefs.key }),
    });
    return { host, engine, auth, prefs, runs, stop };
  }

  it("polls at the server's interval and backs off after failures", async () => {
    const { host, engine, runs, stop } = scheduled();
    await vi.waitFor(() => expect(engine.lastSyncedAt).toBeDefined());
    expect(engine.pollSeconds).toBe(15);
    const failing = () => Promise.reject(new Error('http_500'));
    host.pull = failing;
    await vi.advanceTimersByTimeAsync(15_000);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(engine.failures).toBe(2);
    expect(engine.nextDelaySeconds).toBe(60);
    const before = runs.mock.calls.length;
    await vi.advanceTimersByTimeAsync(59_000);
    expect(runs.mock.calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(runs.mock.calls.length).toBe(before + 1);
    stop();
  });

  // Above 300 s the server's interval stands while cycles succeed; only a wait the timer cannot
  // hold (about 24.8 days) is cut, since a longer one would fire at once.
  it.each([
    [0.001, 5],
    [600, 600],
    [1e9, 2_147_483],
  ])("polls at the server's pollSeconds %s as %i s", async (asked, seconds) => {
    const { host, engine, stop } = scheduled();
    host.pullReply = (_since, page) => ({ ...page, pollSeconds: asked });
    await vi.waitFor(() => expect(engine.lastSyncedAt).toBeDefined());
    const pulls = vi.spyOn(host, 'pull');
    await vi.advanceTimersByTimeAsync(600_000);
    expect(engine.nextDelaySeconds).toBe(seconds);
    expect(pulls.mock.calls.length).toBeLessThanOrEqual(600 / seconds + 1);
    stop();
  });

  it('runs once, 2 s after the last of two quick profile changes, and at once on a new sign-in', async () => {
    const { engine, auth, prefs, runs, stop } = scheduled();
    await vi.waitFor(() => expect(engine.lastSyncedAt).toBeDefined());
    const before = runs.mock.calls.length;
    prefs.set('profile 2');
    await vi.advanceTimersByTimeAsync(1_500);
    prefs.set('profile 3');
    await vi.advanceTimersByTimeAsync(profileSyncDelay - 1);
    expect(runs.mock.calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs.mock.calls.length).toBe(before + 1);
    auth.set('t|ann@example.com');
    expect(runs.mock.calls.length).toBe(before + 1);
    auth.set('t2|bo@example.com');
    expect(runs.mock.calls.length).toBe(before + 2);
    stop();
  });
});
