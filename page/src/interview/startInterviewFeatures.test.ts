// The interview start-up against a fake live call, calendar and marks.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ObservableStore } from '../foundation/store';
import type { CalendarEvent } from '../library/record';
import { TranscriptModel } from '../text/transcriptModel';
import { newSetup } from './copilotTypes';
import {
  IN_PERSON_CHECK_MS,
  startInterviewFeatures,
  type InterviewStartupDeps,
  type MeetingMarkView,
} from './startInterviewFeatures';

const NOW = Date.parse('2026-03-02T10:00:00Z');
const MINUTE = 60_000;

class FakeLive extends ObservableStore {
  isListening = false;
  isStarting = false;
  hasUnsavedCall = false;
  event: CalendarEvent | undefined;
  transcript = new TranscriptModel();

  set(fields: Partial<Pick<FakeLive, 'isListening' | 'isStarting' | 'hasUnsavedCall' | 'event'>>): void {
    Object.assign(this, fields);
    this.changed();
  }
}

function event(id: string, startMinutesAgo: number, fields: Partial<CalendarEvent> = {}): CalendarEvent {
  const start = new Date(NOW - startMinutesAgo * MINUTE);
  return { id, title: id, start, end: new Date(start.getTime() + 60 * MINUTE), attendees: [], ...fields };
}

function harness(options: { mode?: 'off' | 'auto' | 'always'; marks?: Record<string, MeetingMarkView> } = {}) {
  const live = new FakeLive();
  const calendar = { events: [] as CalendarEvent[] };
  const copilot = { reset: vi.fn(), configureTabs: vi.fn(), setActive: vi.fn(), heard: vi.fn() };
  const collector = { reset: vi.fn(), endCall: vi.fn() };
  const windows = { showInterview: vi.fn(async () => undefined), hideRepo: vi.fn(async () => undefined) };
  let mode = options.mode ?? 'auto';
  const deps: InterviewStartupDeps = {
    inShell: true,
    copilot,
    collector,
    load: vi.fn(async () => undefined),
    mark: (id) => options.marks?.[id],
    live,
    calendar,
    mode: () => mode,
    windows,
    serveWindows: vi.fn(),
    startRecording: vi.fn((started: CalendarEvent) => live.set({ isStarting: true, event: started })),
    now: () => Date.now(),
  };
  return { live, calendar, copilot, collector, windows, deps, setMode: (next: typeof mode) => (mode = next) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('startInterviewFeatures', () => {
  it('loads the stores, then serves the windows inside the program only', async () => {
    const h = harness();
    let loaded = false;
    h.deps.load = async () => {
      loaded = true;
    };
    h.deps.serveWindows = vi.fn(() => expect(loaded).toBe(true));
    await startInterviewFeatures(h.deps);
    expect(h.deps.serveWindows).toHaveBeenCalledTimes(1);
    const preview = harness();
    await startInterviewFeatures({ ...preview.deps, inShell: false });
    expect(preview.deps.serveWindows).not.toHaveBeenCalled();
  });

  it('a store that fails to load still starts the features', async () => {
    const h = harness();
    h.deps.load = async () => Promise.reject(new Error('broken'));
    await startInterviewFeatures(h.deps);
    expect(h.deps.serveWindows).toHaveBeenCalled();
  });

  it.each([
    { mode: 'auto', event: undefined, on: false },
    { mode: 'auto', event: 'plain', on: false },
    { mode: 'auto', event: 'marked', on: true },
    { mode: 'off', event: 'marked', on: false },
    { mode: 'always', event: undefined, on: true },
  ] as const)('mode $mode with event $event turns interview mode on: $on', async ({ mode, event: id, on }) => {
    const h = harness({ mode, marks: { marked: { isInterview: true } } });
    await startInterviewFeatures(h.deps);
    h.live.set({ isStarting: true });
    expect(h.copilot.reset).toHaveBeenCalledTimes(1);
    expect(h.collector.reset).toHaveBeenCalledTimes(1);
    // The shortcut, tray and panel starts get their event only when the recording listens.
    h.live.set({ isStarting: false, isListening: true, event: id ? event(id, 0) : undefined });
    expect(h.copilot.setActive).toHaveBeenCalledTimes(on ? 1 : 0);
    expect(h.windows.showInterview).toHaveBeenCalledTimes(on ? 1 : 0);
    // Further changes of the same recording neither reset nor look the mark up again.
    h.live.set({});
    expect(h.copilot.reset).toHaveBeenCalledTimes(1);
    expect(h.copilot.setActive).toHaveBeenCalledTimes(on ? 1 : 0);
  });

  it('a start that fails before listening leaves interview mode alone', async () => {
    const h = harness({ mode: 'always' });
    await startInterviewFeatures(h.deps);
    h.live.set({ isStarting: true });
    h.live.set({ isStarting: false });
    expect(h.copilot.setActive).not.toHaveBeenCalled();
    expect(h.windows.showInterview).not.toHaveBeenCalled();
  });

  it('every recording in mode always resets the copilot and opens the window; a stop ends the collection', async () => {
    const h = harness({ mode: 'always' });
    await startInterviewFeatures(h.deps);
    for (let call = 1; call <= 2; call++) {
      h.live.set({ isListening: true });
      h.live.set({ isListening: false, hasUnsavedCall: true });
      expect(h.copilot.reset).toHaveBeenCalledTimes(call);
      expect(h.windows.showInterview).toHaveBeenCalledTimes(call);
      expect(h.collector.endCall).toHaveBeenCalledTimes(call);
      expect(h.windows.hideRepo).toHaveBeenCalledTimes(call);
    }
  });

  it.each([
    { mode: 'auto', isInterview: true, applied: true },
    { mode: 'always', isInterview: false, applied: true },
    { mode: 'auto', isInterview: false, applied: false },
  ] as const)(
    'a meeting with three saved tabs in mode $mode, marked interview $isInterview, opens with them: $applied',
    async ({ mode, isInterview, applied }) => {
      const tabs = [newSetup('code'), newSetup('code'), newSetup('behavioral')];
      const h = harness({ mode, marks: { marked: { isInterview, tabs } } });
      await startInterviewFeatures(h.deps);
      h.live.set({ isListening: true, event: event('marked', 0) });
      expect(h.copilot.configureTabs.mock.calls).toEqual(applied ? [[tabs]] : []);
      if (applied) {
        expect(h.copilot.reset.mock.invocationCallOrder[0]).toBeLessThan(
          h.copilot.configureTabs.mock.invocationCallOrder[0] ?? 0,
        );
      }
    },
  );

  it('gives the copilot only the new words of a growing line of theirs', async () => {
    const h = harness();
    await startInterviewFeatures(h.deps);
    h.live.set({ isListening: true });
    h.live.transcript.applyFinal('them', 'Assume the input', NOW);
    h.live.set({});
    h.live.transcript.applyFinal('them', 'can be negative', NOW + 1000);
    h.live.set({});
    h.live.set({});
    h.live.transcript.applyFinal('you', 'Okay', NOW + 2000);
    h.live.set({});
    expect(h.copilot.heard.mock.calls).toEqual([['Assume the input'], ['can be negative']]);
  });

  it.each([
    { label: 'began 4 minutes ago', event: event('inPerson', 4), starts: true },
    { label: 'began 11 minutes ago', event: event('inPerson', 11), starts: false },
    { label: 'is over', event: event('inPerson', 4, { end: new Date(NOW - MINUTE) }), starts: false },
    { label: 'has a link', event: event('inPerson', 4, { meetingURL: 'https://meet.example.com/x' }), starts: false },
    { label: 'is not yet begun', event: event('inPerson', -2), starts: false },
    { label: 'is not marked', event: event('other', 4), starts: false },
  ])('a marked in-person interview that $label starts recording: $starts', async ({ event: shown, starts }) => {
    const h = harness({ marks: { inPerson: { isInterview: true } } });
    h.calendar.events = [shown];
    await startInterviewFeatures(h.deps);
    vi.advanceTimersByTime(IN_PERSON_CHECK_MS);
    expect(h.deps.startRecording).toHaveBeenCalledTimes(starts ? 1 : 0);
  });

  it('starts an in-person interview once, and never while a call runs or waits to be saved', async () => {
    const h = harness({ marks: { inPerson: { isInterview: true } } });
    h.calendar.events = [event('inPerson', 1)];
    await startInterviewFeatures(h.deps);
    h.live.set({ hasUnsavedCall: true });
    vi.advanceTimersByTime(IN_PERSON_CHECK_MS);
    expect(h.deps.startRecording).not.toHaveBeenCalled();
    h.live.set({ hasUnsavedCall: false });
    vi.advanceTimersByTime(IN_PERSON_CHECK_MS);
    expect(h.deps.startRecording).toHaveBeenCalledTimes(1);
    h.live.set({ isStarting: false, isListening: false });
    vi.advanceTimersByTime(IN_PERSON_CHECK_MS * 3);
    expect(h.deps.startRecording).toHaveBeenCalledTimes(1);
  });
});
