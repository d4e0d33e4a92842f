import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';

const reducedQuery = '(prefers-reduced-motion: reduce)';

function subscribeReduced(notify: () => void): () => void {
  if (typeof matchMedia === 'undefined') return () => undefined;
  const list = matchMedia(reducedQuery);
  list.addEventListener('change', notify);
  return () => list.removeEventListener('change', notify);
}

/** Whether the system asks for reduced motion; views that animate from script check it. */
export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReduced, () =>
    typeof matchMedia === 'undefined' ? false : matchMedia(reducedQuery).matches,
  );
}

export const FLASH_MS = 1200;

/** A flag that turns on and goes off again after 1,200 ms (for "Copied"); answers [on, flash]. */
export function useFlash(ms = FLASH_MS): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback(() => {
    clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), ms);
  }, [ms]);
  return [on, flash];
}
