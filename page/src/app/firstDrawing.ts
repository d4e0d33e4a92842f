import { startTransition, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

/**
 * Draws a window's page into its root element. The first drawing renders the whole window at once, with
 * code running for the first time, which holds the page for tens of milliseconds; rendered as a transition
 * it is worked out a few milliseconds at a time, with the page's own tasks (timers, input, the first
 * answers read) between the slices, and still shows in one piece.
 */
export function drawPage(container: Element, page: ReactNode): Root {
  const root = createRoot(container);
  startTransition(() => root.render(page));
  return root;
}
