import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Binding } from './records';
import {
  REGISTER_FAILED,
  SHORTCUTS_KEY,
  ShortcutStore,
  shortcutFromKeyEvent,
  shortcutLabel,
  storedBindings,
} from './shortcuts';
import { deferred } from './testing/fakeBridge';

beforeEach(() => localStorage.clear());

const press = (
  code: string,
  mods: Partial<{ ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }> = {},
) => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('shortcut texts', () => {
  it.each([
    [press('KeyA', { shiftKey: true }), undefined],
    [press('Slash', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+Slash'],
    [press('NumpadAdd', { ctrlKey: true }), undefined],
    [press('KeyR', { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), 'Ctrl+Alt+Shift+Super+KeyR'],
    [press('F12', { metaKey: true }), 'Super+F12'],
    [press('ControlLeft', { ctrlKey: true }), undefined],
  ])('shortcutFromKeyEvent %#', (event, expected) => {
    expect(shortcutFromKeyEvent(event)).toBe(expected);
  });

  it.each([
    ['Ctrl+Alt+Shift+Minus', 'Ctrl Alt Shift \u2212'],
    ['Ctrl+Alt+Shift+KeyA', 'Ctrl Alt Shift A'],
    ['Super+Digit1', 'Win 1'],
    ['Alt+Backslash', 'Alt \\'],
    ['Ctrl+Equal', 'Ctrl ='],
    [null, 'Off'],
    ['', 'Off'],
  ])('shortcutLabel(%j)', (key, label) => {
    expect(shortcutLabel(key)).toBe(label);
  });

  it('reads stored bindings, moving the older defaults forward', () => {
    const bindings = storedBindings({
      toggleInterview: 'Ctrl+Alt+KeyA',
      interviewScreen: null,
      interviewSolve: 5,
      interviewRedo: 'Ctrl+KeyQ',
      junk: 'x',
    });
    expect(bindings.toggleInterview).toBe('Ctrl+Alt+Shift+KeyA');
    expect(bindings.interviewScreen).toBeNull();
    expect(bindings.interviewSolve).toBe('Ctrl+Alt+Shift+Enter');
    expect(bindings.interviewRedo).toBe('Ctrl+KeyQ');
    expect(storedBindings([1]).interviewLength).toBe('Ctrl+Alt+Shift+KeyE');
  });

  it('a store over stored text that is not JSON starts from the defaults', () => {
    localStorage.setItem(SHORTCUTS_KEY, '{oops');
    expect(new ShortcutStore({ configureInterviewShortcuts: async () => [] }).bindings.interviewMoreSolid).toBe(
      'Ctrl+Alt+Shift+Equal',
    );
  });
});

describe('ShortcutStore', () => {
  it('registers in order, keeps taken on failure and clears the error on success', async () => {
    const answers = [deferred<string[]>(), deferred<string[]>(), deferred<string[]>()];
    let call = 0;
    const configure = vi.fn(async (_bindings: Binding[]) => answers[call++]?.promise ?? []);
    const store = new ShortcutStore({ configureInterviewShortcuts: configure });
    const first = store.start();
    const second = store.set('interviewRedo', null);
    await vi.waitFor(() => expect(configure).toHaveBeenCalledTimes(1));
    answers[0]?.resolve(['interviewSolve']);
    await first;
    expect(store.taken).toEqual(['interviewSolve']);
    await vi.waitFor(() => expect(configure).toHaveBeenCalledTimes(2));
    expect(configure.mock.calls[1]?.[0]).toContainEqual({ action: 'interviewRedo', key: null });
    expect(configure.mock.calls[1]?.[0]).toHaveLength(7);
    answers[1]?.reject('Shortcut registration unavailable');
    await second;
    expect(store).toMatchObject({ taken: ['interviewSolve'], error: REGISTER_FAILED });
    const third = store.resume();
    answers[2]?.resolve([]);
    await third;
    expect(store).toMatchObject({ taken: [], error: undefined });
    expect(JSON.parse(localStorage.getItem(SHORTCUTS_KEY) ?? '').interviewRedo).toBeNull();
  });

  it('suspending releases every key until resumed or set', async () => {
    const configure = vi.fn(async (_bindings: Binding[]): Promise<string[]> => []);
    const store = new ShortcutStore({ configureInterviewShortcuts: configure });
    await store.suspend();
    expect(configure).toHaveBeenLastCalledWith([]);
    await store.set('toggleInterview', 'Ctrl+Alt+KeyZ');
    expect(configure.mock.calls[1]?.[0]?.[0]).toEqual({ action: 'toggleInterview', key: 'Ctrl+Alt+KeyZ' });
    await store.reset();
    expect(localStorage.getItem(SHORTCUTS_KEY)).toBeNull();
    expect(store.bindings.toggleInterview).toBe('Ctrl+Alt+Shift+KeyA');
  });
});
