// The interview window's snapshot and commands, as the main page builds and applies them.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Adapter } from '../foundation/adapterTypes';
import { ObservableStore } from '../foundation/store';
import {
  InterviewRemoteModel,
  handleInterviewCommand,
  makeInterviewSnapshot,
  serveInterviewWindow,
  type InterviewWindowSources,
} from './interviewWindowModels';
import { readInterviewCommand, readInterviewSnapshot, type InterviewCommand } from './interviewWindowState';
import { CopilotHarness, guideText, settle, shot } from './testing/copilotHarness';

afterEach(() => {
  vi.useRealTimers();
});

class FakeStore extends ObservableStore {
  poke(): void {
    this.changed();
  }
}

function sourcesFor(h: CopilotHarness, overrides: Partial<InterviewWindowSources> = {}) {
  const prefs = { prefs: { hideFromCapture: true }, set: vi.fn() };
  const windowPrefs = {
    prefs: { popupOpacity: 0.4, keepTextSolid: true, clickThrough: true },
    set: vi.fn(),
  };
  const windows = {
    copy: vi.fn(async () => true),
    hideInterview: vi.fn(async () => undefined),
    showRepo: vi.fn(async () => undefined),
  };
  const sources = {
    copilot: h.copilot,
    live: { isListening: true, personaName: 'Coach', transcript: h.transcript },
    knowledge: { personas: [{ name: 'Coach' }, { name: 'Interview candidate' }] },
    prefs,
    protection: { active: true, error: undefined },
    windowPrefs,
    windows,
    collector: { start: vi.fn() },
    selectPersonaByName: vi.fn(),
    record: vi.fn(),
    busy: { active: false },
    stores: [h.copilot],
    ...overrides,
  } as unknown as InterviewWindowSources;
  return { sources, prefs, windowPrefs, windows };
}

describe('makeInterviewSnapshot', () => {
  it('sends versions without screenshot data, the tray as ids and the newest words they said', async () => {
    const h = new CopilotHarness();
    h.copilot.setActive(true);
    h.copilot.addShot(shot());
    h.replies.push(guideText());
    await h.copilot.solve(h.codeTab);
    await settle();
    h.copilot.addShot(shot(200));
    h.them('First question.');
    h.transcript.applyFinal('you', 'Sure.', Date.now());
    h.them('  Can the input be empty?  ');
    const { sources } = sourcesFor(h);
    const snapshot = makeInterviewSnapshot(sources);
    const json = JSON.stringify(snapshot);
    expect(json).not.toContain('jpeg-');
    expect(snapshot.solutions[h.codeTab]?.versions[0]?.screenshots).toEqual([]);
    expect(snapshot.solutions[h.codeTab]?.versions[0]?.guide.file).toContain('def f');
    expect(snapshot.tray).toEqual(h.copilot.tray.map((each) => ({ id: each.id })));
    expect(snapshot.theySaid).toBe('Can the input be empty?');
    expect(snapshot).toMatchObject({ active: true, recording: true, personaName: 'Coach', hidden: true });
    // What the window receives reads back as the same snapshot.
    expect(readInterviewSnapshot(JSON.parse(json))).toEqual(snapshot);
  });

  it('with interview mode off shows the chat tab alone', () => {
    const h = new CopilotHarness();
    const snapshot = makeInterviewSnapshot(sourcesFor(h).sources);
    expect(snapshot.active).toBe(false);
    expect(snapshot.tabs.map((tab) => tab.setup.title)).toEqual(['Chat']);
    expect(snapshot.selectedID).toBe(snapshot.tabs[0]?.setup.id);
    expect(snapshot.theySaid).toBeUndefined();
  });

  it.each([
    { protection: { active: true, error: undefined }, wanted: true, hidden: true, refusal: undefined },
    {
      protection: { active: false, error: 'Screen protection is unavailable' },
      wanted: true,
      hidden: false,
      refusal: 'Screen protection is unavailable',
    },
    { protection: { active: false, error: undefined }, wanted: false, hidden: false, refusal: undefined },
  ])('says Hidden only while protection is in force ($hidden)', ({ protection, wanted, hidden, refusal }) => {
    const h = new CopilotHarness();
    const { sources } = sourcesFor(h, { protection, prefs: { prefs: { hideFromCapture: wanted } } as never });
    const snapshot = makeInterviewSnapshot(sources);
    expect(snapshot.hidden).toBe(hidden);
    expect(snapshot.hiddenRefusal).toBe(refusal);
  });
});

describe('interview commands', () => {
  it.each([
    { kind: 'select' },
    { kind: 'ask', id: 'a' },
    { kind: 'version', id: 'a', index: -1 },
    { kind: 'screen', on: 'yes' },
    { kind: 'unknown' },
    'close',
    null,
  ])('drops the ill-typed command %j', (payload) => {
    expect(readInterviewCommand(payload)).toBeUndefined();
  });

  it('applies the table of commands to the copilot and the preferences', async () => {
    const h = new CopilotHarness();
    const { sources, prefs, windowPrefs, windows } = sourcesFor(h);
    const apply = (command: InterviewCommand) => handleInterviewCommand(sources, command);
    h.copilot.setActive(true);
    const behavioral = h.behavioralTab;
    apply({ kind: 'select', id: behavioral });
    expect(h.copilot.selectedID).toBe(behavioral);
    apply({ kind: 'addTab', id: behavioral });
    expect(h.copilot.tabs.filter((tab) => tab.setup.kind === 'behavioral')).toHaveLength(2);
    apply({ kind: 'screen', on: true });
    expect(h.copilot.useScreen).toBe(true);
    expect(windowPrefs.set).toHaveBeenCalledWith('popupUsesScreen', true);
    apply({ kind: 'hidden', on: false });
    expect(prefs.set).toHaveBeenCalledWith('hideFromCapture', false);
    apply({ kind: 'mode' });
    expect(sources.selectPersonaByName).toHaveBeenCalledWith(undefined);
    apply({ kind: 'collect' });
    expect(windows.showRepo).toHaveBeenCalled();
    expect(sources.collector.start).toHaveBeenCalledWith();
    apply({ kind: 'record' });
    expect(sources.record).toHaveBeenCalled();
    apply({ kind: 'close' });
    expect(windows.hideInterview).toHaveBeenCalled();
    apply({ kind: 'listen', id: behavioral });
    expect(h.copilot.listening?.tab).toBe(behavioral);
    apply({ kind: 'listen', id: behavioral });
    expect(h.copilot.listening).toBeUndefined();

    apply({ kind: 'copyCode', id: h.codeTab });
    expect(windows.copy).not.toHaveBeenCalled();
    h.replies.push(guideText());
    apply({ kind: 'solve', id: h.codeTab });
    await vi.waitFor(() => expect(h.version()?.guide.complete).toBe(true));
    apply({ kind: 'copyCode', id: h.codeTab });
    expect(windows.copy).toHaveBeenCalledWith(expect.stringContaining('return len(set(values))'));
  });

  it('does nothing while the page is busy', () => {
    const h = new CopilotHarness();
    const { sources, windows } = sourcesFor(h, { busy: { active: true } });
    handleInterviewCommand(sources, { kind: 'close' });
    handleInterviewCommand(sources, { kind: 'mode', name: 'Interview candidate' });
    expect(windows.hideInterview).not.toHaveBeenCalled();
    expect(sources.selectPersonaByName).not.toHaveBeenCalled();
  });
});

describe('serving the interview window', () => {
  function channels() {
    const listeners = new Map<string, (payload: unknown) => void>();
    const sent: { name: string; payload: unknown }[] = [];
    const bus: Pick<Adapter, 'broadcast' | 'listen'> = {
      broadcast: async (name, payload) => {
        sent.push({ name, payload: JSON.parse(JSON.stringify(payload)) });
      },
      listen: (name, listener) => {
        listeners.set(name, listener);
        return () => listeners.delete(name);
      },
    };
    return { bus, listeners, sent };
  }

  it('coalesces changes into one snapshot per 80 ms and answers commands and hellos', () => {
    vi.useFakeTimers();
    const h = new CopilotHarness();
    const store = new FakeStore();
    const { sources } = sourcesFor(h, { stores: [h.copilot, store] });
    const { bus, listeners, sent } = channels();
    serveInterviewWindow(sources, bus);
    for (let i = 0; i < 10; i++) store.poke();
    h.copilot.setActive(true);
    vi.advanceTimersByTime(79);
    expect(sent).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ name: 'interview-state', payload: { active: true } });

    listeners.get('interview-command')?.({ kind: 'bogus' });
    vi.advanceTimersByTime(80);
    expect(sent).toHaveLength(2);
    listeners.get('interview-hello')?.({});
    vi.advanceTimersByTime(80);
    expect(sent).toHaveLength(3);
  });

  it('a window says hello every 250 ms until the first snapshot, then shows it', () => {
    vi.useFakeTimers();
    const h = new CopilotHarness();
    const initial = makeInterviewSnapshot(sourcesFor(h).sources);
    const { bus, listeners, sent } = channels();
    const model = new InterviewRemoteModel(initial, bus);
    vi.advanceTimersByTime(750);
    expect(sent.filter((each) => each.name === 'interview-hello')).toHaveLength(4);
    h.copilot.setActive(true);
    listeners.get('interview-state')?.(makeInterviewSnapshot(sourcesFor(h).sources));
    vi.advanceTimersByTime(1000);
    expect(sent.filter((each) => each.name === 'interview-hello')).toHaveLength(4);
    expect(model.state.active).toBe(true);
    model.act({ kind: 'close' });
    expect(sent.at(-1)).toEqual({ name: 'interview-command', payload: { kind: 'close' } });
    model.dispose();
  });
});
