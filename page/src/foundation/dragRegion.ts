// Frameless side windows move by their headers. A header marked with `data-drag-region` asks native
// code to start the window manager's move when the primary button goes down on it, except on its
// controls, which keep their clicks.
import { useEffect } from 'react';
import { adapter } from './adapter';
import type { Adapter, Unsubscribe } from './adapterTypes';

const DRAG_REGION = '[data-drag-region]';
const CONTROLS =
  'button, input, textarea, select, a, summary, label, [role=button], [contenteditable=true], [data-no-drag]';
const PRIMARY_BUTTON = 0;

/** Whether this press begins moving the window: the primary button, inside a drag region, not on a control. */
export function pressMovesWindow(event: Pick<MouseEvent, 'button' | 'target'>): boolean {
  if (event.button !== PRIMARY_BUTTON) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  return target.closest(DRAG_REGION) !== null && target.closest(CONTROLS) === null;
}

/** Watches the window's presses; answers the function that stops watching. */
export function watchDragRegions(
  root: Pick<Document, 'addEventListener' | 'removeEventListener'>,
  target: Pick<Adapter, 'startWindowMove'>,
): Unsubscribe {
  const press = (event: MouseEvent) => {
    if (!pressMovesWindow(event)) return;
    // No text selection starts under the pointer while the window manager moves the window.
    event.preventDefault();
    // Refused when the button was already up again: a click on the header moves nothing.
    target.startWindowMove().catch(() => undefined);
  };
  root.addEventListener('mousedown', press);
  return () => root.removeEventListener('mousedown', press);
}

/** Lets a side window be moved by its drag regions; installed once per window. */
export function useDragRegions(enabled: boolean, target: Pick<Adapter, 'startWindowMove'> = adapter): void {
  useEffect(() => (enabled ? watchDragRegions(document, target) : undefined), [enabled, target]);
}
