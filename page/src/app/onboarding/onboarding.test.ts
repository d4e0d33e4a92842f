import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AudioSource } from '../../foundation/records';
import { decideOnboarding, readOnboarding } from './progress';
import {
  SoundCheck,
  SOUNDCHECK_PAUSE_MS,
  soundcheckShortfalls,
  type SourceLevel,
  type VisibleDocument,
} from './soundCheck';

describe('readOnboarding', () => {
  it.each([
    [undefined, undefined],
    ['not json', undefined],
    ['null', undefined],
    ['{"started":true,"complete":false}', undefined],
    ['{"started":"yes","complete":false,"step":1}', undefined],
    ['{"started":true,"complete":false,"step":1.5}', undefined],
    ['{"started":true,"complete":false,"step":3}', { started: true, complete: false, step: 3 }],
    ['{"started":true,"complete":false,"step":42}', { started: true, complete: false, step: 10 }],
    ['{"started":false,"complete":true,"step":-4}', { started: false, complete: true, step: 0 }],
  ])('%s', (text, progress) => {
    expect(readOnboarding(text)).toEqual(progress);
  });
});

describe('decideOnboarding', () => {
  const fail = (): Promise<never> => Promise.reject(new Error('keyring locked'));
  type Case = [
    string,
    () => Promise<string | undefined>,
    () => Promise<unknown[]>,
    boolean,
    { complete: boolean; store: boolean },
  ];
  it.each<Case>([
    ['a fresh user', async () => undefined, async () => [], false, { complete: false, store: true }],
    ['a saved sign-in', async () => 'nrv_x', async () => [], false, { complete: true, store: true }],
    ['one saved call', async () => undefined, async () => [{}], false, { complete: true, store: true }],
    ['a profile name', async () => undefined, async () => [], true, { complete: true, store: true }],
    ['calls listed while the keyring is locked', fail, async () => [{}], false, { complete: true, store: true }],
    ['a profile while both questions fail', fail, fail, true, { complete: true, store: true }],
    ['nothing known, a question failed', fail, async () => [], false, { complete: false, store: false }],
  ])('%s', async (_name, getToken, listCalls, profileFilled, expected) => {
    const decision = await decideOnboarding({ getToken, listCalls, profileFilled });
    expect({ complete: decision.progress.complete, store: decision.store }).toEqual(expected);
    expect(decision.progress).toMatchObject({ started: true, step: 0 });
  });
});

class FakeDocument implements VisibleDocument {
  visibilityState: DocumentVisibilityState = 'visible';
  private readonly listeners = new Set<() => void>();
  addEventListener(_type: 'visibilitychange', listener: () => void) {
    this.listeners.add(listener);
  }
  removeEventListener(_type: 'visibilitychange', listener: () => void) {
    this.listeners.delete(listener);
  }
  set(state: DocumentVisibilityState) {
    this.visibilityState = state;
    for (const listener of this.listeners) listener();
  }
}

describe('SoundCheck', () => {
  afterEach(() => vi.useRealTimers());

  function probeBy(answers: Partial<Record<AudioSource, () => Promise<number>>>) {
    const inFlight: Record<AudioSource, number> = { microphone: 0, loopback: 0 };
    const asked: AudioSource[] = [];
    let overlap = false;
    const probe = async (source: AudioSource) => {
      asked.push(source);
      inFlight[source] += 1;
      if (inFlight[source] > 1) overlap = true;
      try {
        return await (answers[source] ?? (async () => 0.5))();
      } finally {
        inFlight[source] -= 1;
      }
    };
    return { probe, asked, overlap: () => overlap };
  }

  it('asks each source again 500 ms after its answer, never twice at once, and a failing side does not stop the other', async () => {
    vi.useFakeTimers();
    const slow = () => new Promise<number>((resolve) => setTimeout(() => resolve(0.4), 1_000));
    const { probe, asked, overlap } = probeBy({ microphone: () => Promise.reject('Device busy'), loopback: slow });
    const check = new SoundCheck(probe, new FakeDocument());
    check.start();
    await vi.advanceTimersByTimeAsync(3_100);
    check.stop();
    expect(overlap()).toBe(false);
    expect(check.sources.microphone.error).toBe('Device busy');
    expect(check.sources.loopback).toEqual({ level: 0.4, error: undefined, heard: true });
    // 1,000 ms answers and a 500 ms pause: three loopback questions in 3.1 s; the failures repeat every 500 ms.
    expect(asked.filter((source) => source === 'loopback')).toHaveLength(3);
    expect(asked.filter((source) => source === 'microphone')).toHaveLength(Math.floor(3_100 / SOUNDCHECK_PAUSE_MS) + 1);
  });

  it('never asks while the window is hidden, and goes on when it shows again', async () => {
    vi.useFakeTimers();
    const doc = new FakeDocument();
    const { probe, asked } = probeBy({});
    const check = new SoundCheck(probe, doc);
    check.start();
    await vi.advanceTimersByTimeAsync(10);
    doc.set('hidden');
    const before = asked.length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(asked.length - before).toBeLessThanOrEqual(2);
    const whileHidden = asked.length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(asked.length).toBe(whileHidden);
    doc.set('visible');
    await vi.advanceTimersByTimeAsync(10);
    expect(asked.length).toBe(whileHidden + 2);
    check.stop();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(asked.length).toBe(whileHidden + 2);
  });

  it('a restart ends the first run: its late answer is dropped and one source is never asked twice at once', async () => {
    vi.useFakeTimers();
    let answer = 0.2;
    const slow = () => new Promise<number>((resolve) => setTimeout(() => resolve(answer), 1_000));
    const { probe, asked, overlap } = probeBy({ microphone: slow, loopback: slow });
    const check = new SoundCheck(probe, new FakeDocument());
    check.start();
    await vi.advanceTimersByTimeAsync(100);
    check.stop();
    answer = 0;
    check.start();
    await vi.advanceTimersByTimeAsync(3_000);
    check.stop();
    expect(overlap()).toBe(false);
    // The first questions end at 1 s; the restarted run asks at 1 s and 2.5 s.
    expect(asked.filter((source) => source === 'microphone')).toHaveLength(3);
    expect(check.sources.microphone.heard).toBe(false);
  });
});

describe('soundcheckShortfalls', () => {
  const heard: SourceLevel = { level: 0.3, error: undefined, heard: true };
  it.each<[string, SourceLevel, SourceLevel, string[]]>([
    ['both heard', heard, { level: 0, error: 'gone', heard: true }, []],
    [
      'a failing microphone',
      { level: undefined, error: 'Device busy', heard: false },
      heard,
      ['The microphone check did not pass: it could not start (Device busy).'],
    ],
    [
      'silent system audio',
      heard,
      { level: 0, error: undefined, heard: false },
      ['The system audio check did not pass: it heard no sound.'],
    ],
    [
      'a check that never ran',
      { level: undefined, error: undefined, heard: false },
      { level: undefined, error: undefined, heard: false },
      ['The microphone check did not pass: it did not run.', 'The system audio check did not pass: it did not run.'],
    ],
  ])('%s', (_name, microphone, loopback, lines) => {
    expect(soundcheckShortfalls({ microphone, loopback })).toEqual(lines);
  });
});
