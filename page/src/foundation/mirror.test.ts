import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Adapter } from './adapterTypes';
import { LocalModel, RemoteModel, serveWindow, type Visibility } from './mirror';
import { EventBus } from './preview/events';
import { ObservableStore } from './store';

class Counter extends ObservableStore {
  value = 0;
  bump() {
    this.value += 1;
    this.changed();
  }
}

// Both windows on one bus; `to` records which window each message was addressed to.
function channels(): Pick<Adapter, 'broadcast' | 'listen'> & { sent: [string, unknown][]; to: [string, string?][] } {
  const bus = new EventBus();
  const sent: [string, unknown][] = [];
  const to: [string, string?][] = [];
  return {
    sent,
    to,
    broadcast: async (channel, payload, target) => {
      sent.push([channel, payload]);
      to.push([channel, target]);
      bus.emit(channel, payload);
    },
    listen: (channel, handler) => bus.subscribe(channel, handler),
  };
}

type Action = { kind: 'bump' };
const readAction = (payload: unknown) =>
  (payload as Action | undefined)?.kind === 'bump' ? (payload as Action) : undefined;
const readSnapshot = (payload: unknown) =>
  typeof payload === 'object' && payload !== null ? (payload as { value: number }) : undefined;
const statesOf = (sent: [string, unknown][], name: string) =>
  sent.filter(([channel]) => channel === name).map(([, p]) => p);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('window mirror', () => {
  it('coalesces ten changes within 80 ms into one snapshot built after the last', () => {
    const link = channels();
    const store = new Counter();
    serveWindow({
      window: 'panel',
      stores: [store],
      snapshot: () => ({ value: store.value }),
      readAction,
      handle: () => {},
      channels: link,
    });
    for (let i = 0; i < 10; i += 1) {
      store.bump();
      vi.advanceTimersByTime(7);
    }
    expect(statesOf(link.sent, 'panel-state')).toEqual([]);
    vi.advanceTimersByTime(10);
    expect(statesOf(link.sent, 'panel-state')).toEqual([{ value: 10 }]);
  });

  it('answers every action with a snapshot, also when nothing changed', () => {
    const link = channels();
    const store = new Counter();
    const handle = vi.fn();
    serveWindow({
      window: 'repo',
      stores: [store],
      snapshot: () => ({ value: store.value }),
      readAction,
      handle,
      channels: link,
    });
    const remote = new RemoteModel<{ value: number }, Action | { kind: 'junk' }>({
      window: 'repo',
      initial: { value: -1 },
      readSnapshot,
      repeatHello: false,
      channels: link,
    });
    vi.advanceTimersByTime(80);
    expect(remote.state).toEqual({ value: 0 });
    remote.act({ kind: 'junk' });
    vi.advanceTimersByTime(80);
    expect(handle).not.toHaveBeenCalled();
    expect(statesOf(link.sent, 'repo-state')).toHaveLength(2);
  });

  it('an interview window says hello every 250 ms until the first snapshot', () => {
    const link = channels();
    const remote = new RemoteModel({
      window: 'interview',
      initial: { value: -1 },
      readSnapshot,
      repeatHello: true,
      channels: link,
    });
    vi.advanceTimersByTime(1000);
    expect(statesOf(link.sent, 'interview-hello')).toHaveLength(5);
    const store = new Counter();
    serveWindow({
      window: 'interview',
      stores: [store],
      snapshot: () => ({ value: 7 }),
      readAction,
      handle: () => {},
      channels: link,
    });
    vi.advanceTimersByTime(250);
    vi.advanceTimersByTime(80);
    expect(remote.state).toEqual({ value: 7 });
    const hellos = statesOf(link.sent, 'interview-hello').length;
    vi.advanceTimersByTime(1000);
    expect(statesOf(link.sent, 'interview-hello')).toHaveLength(hellos);
  });

  it('a panel says hello once, ignores snapshots that do not read, and asks again for one it cannot join', () => {
    const link = channels();
    const remote = new RemoteModel<{ value: number }, Action>({
      window: 'panel',
      initial: { value: -1 },
      readSnapshot: (payload) => (payload === 'gap' ? 'resend' : readSnapshot(payload)),
      repeatHello: false,
      channels: link,
    });
    vi.advanceTimersByTime(1000);
    expect(statesOf(link.sent, 'panel-hello')).toEqual([{}]);
    void link.broadcast('panel-state', 'garbage');
    expect(remote.state).toEqual({ value: -1 });
    expect(statesOf(link.sent, 'panel-hello')).toHaveLength(1);
    void link.broadcast('panel-state', 'gap');
    expect(remote.state).toEqual({ value: -1 });
    expect(statesOf(link.sent, 'panel-hello')).toHaveLength(2);
  });

  it('a hidden window gets no snapshot until it is shown again and says hello', async () => {
    const link = channels();
    const store = new Counter();
    let shown = false;
    const snapshot = vi.fn(() => ({ value: store.value }));
    serveWindow({
      window: 'panel',
      stores: [store],
      snapshot,
      readAction,
      handle: () => {},
      shown: async () => shown,
      channels: link,
    });
    const listeners = new Set<() => void>();
    const page: Visibility & { visibilityState: DocumentVisibilityState } = {
      visibilityState: 'hidden',
      addEventListener: (_type, listener) => listeners.add(listener),
      removeEventListener: (_type, listener) => listeners.delete(listener),
    };
    const remote = new RemoteModel<{ value: number }, Action>({
      window: 'panel',
      initial: { value: -1 },
      readSnapshot,
      repeatHello: false,
      channels: link,
      visibility: page,
    });
    store.bump();
    await vi.advanceTimersByTimeAsync(200);
    expect(snapshot).not.toHaveBeenCalled();
    expect(remote.state).toEqual({ value: -1 });

    shown = true;
    page.visibilityState = 'visible';
    for (const listener of listeners) listener();
    await vi.advanceTimersByTimeAsync(80);
    expect(remote.state).toEqual({ value: 1 });
    // Snapshots go to the side window alone; its hellos and actions to the main page.
    remote.act({ kind: 'bump' });
    await vi.advanceTimersByTimeAsync(80);
    expect(new Set(link.to.map(([channel, target]) => `${channel}>${target}`))).toEqual(
      new Set(['panel-hello>main', 'panel-state>panel', 'panel-command>main']),
    );
  });

  it('a local model rebuilds on every change and applies actions directly', () => {
    const store = new Counter();
    const local = new LocalModel<{ value: number }, Action>(
      [store],
      () => ({ value: store.value }),
      () => store.bump(),
    );
    local.act({ kind: 'bump' });
    expect(local.state).toEqual({ value: 1 });
    store.bump();
    expect(local.state).toEqual({ value: 2 });
  });
});
