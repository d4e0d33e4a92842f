import { useCallback, useSyncExternalStore } from 'react';
import type { ObservableStore } from './store';

/** Re-renders the calling view after every change of the store; answers the store. */
export function useStore<S extends Pick<ObservableStore, 'subscribe' | 'getVersion'>>(store: S): S {
  useSyncExternalStore(store.subscribe, store.getVersion);
  return store;
}

/** Re-renders every `ms` milliseconds, on the boundaries of the interval. */
export function useTick(ms: number): number {
  const subscribe = useCallback(
    (notify: () => void) => {
      const timer = setInterval(notify, ms);
      return () => clearInterval(timer);
    },
    [ms],
  );
  const snapshot = useCallback(() => Math.floor(Date.now() / ms), [ms]);
  return useSyncExternalStore(subscribe, snapshot);
}
