import { afterEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../foundation/store';
import type { CalendarEvent } from '../library/record';
import { CallDetection, callAppLabel } from './callDetection';
import type { LiveStatus } from './liveCallState';
import { LISTENING_RULES_KEY, ListeningRules, readListeningRules } from './listeningRules';

function memoryStorage(initial?: string) {
  const values = new Map<string, string>();
  if (initial !== undefined) values.set(LISTENING_RULES_KEY, initial);
  return { values, get: (key: string) => values.get(key), set: (key: string, text: string) => values.set(key, text) };
}

function rulesOver(options: { kind?: 'desktop' | 'browser'; autoListen?: boolean; stored?: string } = {}) {
  const setIgnoredCallApps = vi.fn(async (_names: string[]) => undefined);
  const storage = memoryStorage(options.stored);
  const rules = new ListeningRules({
    adapter: { kind: options.kind ?? 'desktop', setIgnoredCallApps },
    prefs: { prefs: { autoListen: options.autoListen ?? true } as never },
    storage,
  });
  return { rules, storage, setIgnoredCallApps };
}

describe('listening rules', () => {
  it.each([
    [
      '{"Zoom":"ask","Teams":"sometimes","Nope":"auto","Chrome":"ignore","Slack huddle":3}',
      { Zoom: 'ask', Chrome: 'ignore' },
    ],
    ['not json', {}],
    ['["Zoom"]', {}],
    ['null', {}],
  ])('reads %s as %j', (stored, rules) => {
    expect(readListeningRules(stored)).toEqual(rules);
  });

  it('falls back on autoListen, removes an entry on "Use default", and tells only the program the ignored apps', () => {
    const on = rulesOver({ stored: '{"Zoom":"ignore"}' });
    expect(on.rules.ruleFor('Zoom')).toBe('ignore');
    expect(on.rules.ruleFor('Teams')).toBe('auto');
    expect(rulesOver({ autoListen: false }).rules.ruleFor('Teams')).toBe('ask');

    on.rules.set('Firefox', 'ignore');
    expect(on.setIgnoredCallApps).toHaveBeenLastCalledWith(['Zoom', 'Firefox']);
    on.rules.set('Zoom', 'default');
    expect(JSON.parse(on.storage.values.get(LISTENING_RULES_KEY) ?? '')).toEqual({ Firefox: 'ignore' });
    expect(on.setIgnoredCallApps).toHaveBeenLastCalledWith(['Firefox']);

    const browser = rulesOver({ kind: 'browser' });
    browser.rules.set('Zoom', 'ignore');
    browser.rules.apply();
    expect(browser.setIgnoredCallApps).not.toHaveBeenCalled();
  });
});

describe('callAppLabel', () => {
  const wrapped = `https://nam02.safelinks.protection.outlook.com/?url=${encodeURIComponent('https://meet.google.com/abc-defg-hij')}`;
  it.each([
    ['app', 'Zoom', undefined, 'Zoom'],
    ['browser', 'Chrome', 'https://meet.google.com/abc-defg-hij', 'Google Meet in Chrome'],
    ['browser', 'Firefox', wrapped, 'Google Meet in Firefox'],
    ['browser', 'Edge', 'https://meet.google.com/landing', 'Edge call'],
    ['browser', 'Brave', undefined, 'Brave call'],
  ] as const)('%s %s with %s: %s', (kind, name, link, label) => {
    expect(callAppLabel(kind, name, link)).toBe(label);
  });
});

class FakeLive extends ObservableStore {
  status: LiveStatus = { kind: 'idle' };
  app: string | undefined;
  event: CalendarEvent | undefined;
  hasUnsavedCall = false;
  get isListening() {
    return this.status.kind === 'listening';
  }
  get isStarting() {
    return this.status.kind === 'preparing';
  }
  update(fields: { app?: string | undefined; event?: CalendarEvent | undefined }) {
    Object.assign(this, fields);
    this.changed();
  }
  setStatus(status: LiveStatus) {
    this.status = status;
    this.changed();
  }
  stop = vi.fn(async () => this.setStatus({ kind: 'idle' }));
}

const zoom = { kind: 'app' as const, name: 'Zoom', exe: 'zoom' };

function detectionOver(options: { autoListen?: boolean; busy?: boolean } = {}) {
  const live = new FakeLive();
  const { rules } = rulesOver({ autoListen: options.autoListen ?? true });
  const windows = { showMain: vi.fn(async () => undefined), showPanel: vi.fn(async () => undefined) };
  // The start leaves the controller preparing; the test says when the capture answers.
  const start = vi.fn(async () => live.setStatus({ kind: 'preparing', step: 'Connecting to speech' }));
  const detection = new CallDetection({
    live: live as never,
    rules,
    busy: { active: options.busy ?? false },
    currentEvent: () => undefined,
    start,
    windows,
    sleep: () => new Promise((resolve) => setTimeout(resolve, 200)),
  });
  return { live, detection, windows, start };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('detected calls', () => {
  it('with autoListen off and no entry shows the panel and records nothing', async () => {
    const { detection, windows, start, live } = detectionOver({ autoListen: false });
    await detection.handleCallStarted(zoom);
    expect(windows.showPanel).toHaveBeenCalledTimes(1);
    expect(start).not.toHaveBeenCalled();
    expect(live.app).toBe('Zoom');
  });

  it('starts by itself and stops when the call ends', async () => {
    vi.useFakeTimers();
    const { detection, live, start } = detectionOver();
    const started = detection.handleCallStarted(zoom);
    await vi.advanceTimersByTimeAsync(400);
    live.setStatus({ kind: 'listening', since: 0 });
    await vi.advanceTimersByTimeAsync(200);
    await started;
    expect(start).toHaveBeenCalledTimes(1);
    expect(detection.autoStarted).toBe(true);
    detection.handleCallEnded();
    expect(live.stop).toHaveBeenCalledTimes(1);
  });

  it('stops a recording as soon as it listens when the call ended while it was starting', async () => {
    vi.useFakeTimers();
    const { detection, live } = detectionOver();
    const started = detection.handleCallStarted(zoom);
    await vi.advanceTimersByTimeAsync(200);
    detection.handleCallEnded();
    expect(live.stop).not.toHaveBeenCalled();
    live.setStatus({ kind: 'listening', since: 0 });
    await vi.advanceTimersByTimeAsync(200);
    await started;
    expect(live.stop).toHaveBeenCalledTimes(1);
    expect(detection.autoStarted).toBe(false);
  });

  it('drops the label when the call ended while starting and the start then failed', async () => {
    vi.useFakeTimers();
    const { detection, live } = detectionOver();
    const started = detection.handleCallStarted(zoom);
    await vi.advanceTimersByTimeAsync(200);
    detection.handleCallEnded();
    live.setStatus({ kind: 'failed', message: 'Your norvu sign-in expired. Sign in again in Settings.' });
    await vi.advanceTimersByTimeAsync(200);
    await started;
    expect(live.stop).not.toHaveBeenCalled();
    expect(live.app).toBeUndefined();
  });

  it("changes nothing while the user records, and that call's end leaves the recording alone", async () => {
    const { detection, live, start } = detectionOver();
    live.setStatus({ kind: 'listening', since: 0 });
    await detection.handleCallStarted(zoom);
    detection.handleCallEnded();
    expect(start).not.toHaveBeenCalled();
    expect(live.stop).not.toHaveBeenCalled();
    expect(live.app).toBeUndefined();
  });

  it('only brings the main window forward while a call is unsaved, and ignores calls while busy', async () => {
    const unsaved = detectionOver();
    unsaved.live.hasUnsavedCall = true;
    await unsaved.detection.handleCallStarted(zoom);
    expect(unsaved.windows.showMain).toHaveBeenCalledTimes(1);
    expect(unsaved.start).not.toHaveBeenCalled();

    const busy = detectionOver({ busy: true });
    await busy.detection.handleCallStarted(zoom);
    expect(busy.start).not.toHaveBeenCalled();
    expect(busy.live.app).toBeUndefined();
  });

  it('drops the label of a call that ended unrecorded, so a later recording is not saved as that app', async () => {
    const { detection, live } = detectionOver({ autoListen: false });
    await detection.handleCallStarted(zoom);
    expect(live.app).toBe('Zoom');
    detection.handleCallEnded();
    expect(live.app).toBeUndefined();
  });

  it('a user who stops an automatic recording is not stopped again by a later call end', async () => {
    vi.useFakeTimers();
    const { detection, live } = detectionOver();
    const started = detection.handleCallStarted(zoom);
    live.setStatus({ kind: 'listening', since: 0 });
    await vi.advanceTimersByTimeAsync(400);
    await started;
    await live.stop();
    live.setStatus({ kind: 'listening', since: 1 });
    detection.handleCallEnded();
    expect(live.stop).toHaveBeenCalledTimes(1);
  });
});
