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

/**
 * Spread on an element (`<div {...focusLanding}>`) to make it where focus lands when a control near it
 * goes away: the element itself when it takes focus (a card with tabIndex -1), else its first control.
 */
export const focusLanding = { 'data-focus-landing': '' } as const;

function unusable(element: HTMLElement): boolean {
  return !element.isConnected || element.matches(':disabled') || element.closest('[inert]') !== null;
}

function landingTarget(landing: HTMLElement): HTMLElement | undefined {
  if (landing.hasAttribute('tabindex') || landing.matches(focusableSelector)) return landing;
  return focusableIn(landing)[0];
}

/** The landing nearest to where a lost control was: in its closest surviving container first. */
function landingNear(held: readonly HTMLElement[], root: HTMLElement): HTMLElement | undefined {
  for (const container of held) {
    if (container === root) return undefined;
    if (!container.isConnected) continue;
    const landing = container.matches('[data-focus-landing]')
      ? container
      : container.querySelector<HTMLElement>('[data-focus-landing]');
    const target = landing && landingTarget(landing);
    if (target && !unusable(target)) return target;
  }
  return undefined;
}

/**
 * Keeps keyboard focus from falling to the page body when a re-render removes or disables the control
 * inside `container` that held it (a button that turns into a busy line, a card a new snapshot replaces):
 * focus lands on the nearest `focusLanding` around where the control was, else on what `fallback`
 * answers, else on the first control left in `container`. Focus the user has moved elsewhere is never taken.
 */
export function useFocusRescue(container: HTMLElement | null, fallback?: () => HTMLElement | null | undefined): void {
  const fallbackRef = useRef(fallback);
  fallbackRef.current = fallback;
  useEffect(() => {
    if (!container) return;
    // The focused control and its containers up to the root, read while they are still in the page.
    let held: HTMLElement[] = [];
    const onFocusIn = (event: FocusEvent) => {
      held = [];
      if (!(event.target instanceof HTMLElement) || !container.contains(event.target)) return;
      for (let at: HTMLElement | null = event.target; at; at = at === container ? null : at.parentElement) {
        held.push(at);
      }
    };
    // A click on nothing, or a move to another window, lets go of the control on purpose.
    const onFocusOut = (event: FocusEvent) => {
      const left = event.target;
      if (event.relatedTarget !== null || !(left instanceof HTMLElement)) return;
      setTimeout(() => {
        if (held[0] === left && !unusable(left) && document.activeElement !== left) held = [];
      });
    };
    const rescue = () => {
      const lost = held[0];
      if (!lost || !unusable(lost)) return;
      const active = document.activeElement;
      if (active !== null && active !== document.body && active !== lost) return;
      const target =
        landingNear(held, container) ??
        fallbackRef.current?.() ??
        focusableIn(container).find((each) => !unusable(each));
      held = [];
      target?.focus();
    };
    const observer = new MutationObserver(rescue);
    observer.observe(container, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['disabled', 'inert'],
    });
    document.addEventListener('focusin', onFocusIn);
    document.addEventListener('focusout', onFocusOut);
    return () => {
      observer.disconnect();
      document.removeEventListener('focusin', onFocusIn);
      document.removeEventListener('focusout', onFocusOut);
    };
  }, [container]);
}

/** A page's heading made ready to take focus from script (never from Tab), so that reading can start there. */
export function focusableHeading(heading: HTMLElement): HTMLElement {
  if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
  return heading;
}

export function focusHeading(heading: HTMLElement): void {
  focusableHeading(heading).focus();
}
