import type { KeyboardEvent } from 'react';

/** The tab that Left, Right, Home or End moves to from `at` among `count` (wrapping round); none for other keys. */
export function tabKeyTarget(key: string, at: number, count: number): number | undefined {
  if (count === 0) return undefined;
  switch (key) {
    case 'ArrowRight':
      return (at + 1) % count;
    case 'ArrowLeft':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return undefined;
  }
}

/**
 * The keys of a tab list with one Tab stop (the selected tab): put on the element with role "tablist".
 * An arrow, Home or End selects that tab through `choose` and moves focus to it.
 */
export function moveInTabList(event: KeyboardEvent<HTMLElement>, choose: (index: number) => void): void {
  const tabs = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]')];
  const focused = tabs.findIndex((tab) => tab === document.activeElement);
  const from = focused >= 0 ? focused : tabs.findIndex((tab) => tab.getAttribute('aria-selected') === 'true');
  const to = tabKeyTarget(event.key, Math.max(from, 0), tabs.length);
  if (to === undefined) return;
  event.preventDefault();
  choose(to);
  tabs[to]?.focus();
}
