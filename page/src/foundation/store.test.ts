import { describe, expect, it, vi } from 'vitest';
import { BusyState, ObservableStore } from './store';

class Counter extends ObservableStore {
  bump() {
    this.changed();
  }
}

describe('ObservableStore', () => {
  it('raises the version and notifies in subscription order', () => {
    const store = new Counter();
    const order: string[] = [];
    store.subscribe(() => order.push('a'));
    store.subscribe(() => order.push('b'));
    store.bump();
    expect(order).toEqual(['a', 'b']);
    expect(store.getVersion()).toBe(1);
  });

  it('a pass is fixed when it starts: late subscribers wait, removed ones still run', () => {
    const store = new Counter();
    const late = vi.fn();
    const second = vi.fn();
    let removeSecond = () => {};
    store.subscribe(() => {
      store.subscribe(late);
      removeSecond();
    });
    removeSecond = store.subscribe(second);
    store.bump();
    expect(late).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
    store.bump();
    expect(late).toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
  });
});

describe('BusyState', () => {
  it('notifies only on a real change', () => {
    const busy = new BusyState();
    const listener = vi.fn();
    busy.subscribe(listener);
    busy.set(false);
    expect(busy.getVersion()).toBe(0);
    busy.set(true);
    busy.set(true);
    expect(listener).toHaveBeenCalledOnce();
    expect(busy.active).toBe(true);
  });
});
