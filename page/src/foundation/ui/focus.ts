import { useEffect, useRef, type RefObject } from 'react';

const focusableSelector = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements inside `root` that Tab reaches, in order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => !element.closest('[inert]') && element.getAttribute('aria-hidden') !== 'true',
  );
}

// Open traps, innermost last. Only the innermost one handles Tab, so an overlay opened over another (the
// collector over the interview pop-up) keeps focus to itself instead of the two handing it back and forth.
const openTraps: HTMLElement[] = [];

/** Whether `root` is the trap opened last, the one that owns the keyboard. */
export function isInnermostTrap(root: HTMLElement): boolean {
  return openTraps[openTraps.length - 1] === root;
}

/**
 * While mounted: keeps Tab and Shift+Tab inside `root`, moves focus into it (to `initial`, else its first
 * control), and on unmount gives focus back to what held it before.
 */
export function useFocusTrap(root: RefObject<HTMLElement | null>, initial?: RefObject<HTMLElement | null>): void {
  const initialRef = useRef(initial);
  useEffect(() => {
    const container = root.current;
    if (!container) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : undefined;
    const target = initialRef.current?.current ?? focusableIn(container)[0] ?? container;
    target.focus();
    openTraps.push(container);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || !isInnermostTrap(container)) return;
      const items = focusableIn(container);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const first = items[0] as HTMLElement;
      const last = items[items.length - 1] as HTMLElement;
      const active = document.activeElement;
      if (event.shiftKey && (active === first || !container.contains(active))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !container.contains(active))) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      const at = openTraps.lastIndexOf(container);
      if (at >= 0) openTraps.splice(at, 1);
      // Focus goes back only when it is still inside (or nowhere), never stolen from a new owner.
      const now = document.activeElement;
      if (before?.isConnected && (now === null || now === document.body || container.contains(now))) before.focus();
    };
  }, [root]);
}
