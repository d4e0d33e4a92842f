import { useEffect } from 'react';
import { adapter } from './adapter';
import type { Adapter } from './adapterTypes';
import type { Rect } from './records';

const INTERACTIVE =
  'button, input, textarea, select, summary, a, [role=button], [contenteditable=true], [data-keep-clicks]';
const SCROLLBAR_STRIP = 14;

function box(element: Element): Rect {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

/** Clicks pass through the containers' boxes, except over their controls and scroll bars. */
export function measureClickRegions(root: ParentNode, selector: string): { pass: Rect[]; keep: Rect[] } {
  const containers = [...root.querySelectorAll(selector)];
  const pass = containers.map(box).filter((r) => r.right - r.left > 0 && r.bottom - r.top > 0);
  const keep: Rect[] = [];
  for (const container of containers) {
    for (const control of container.querySelectorAll(INTERACTIVE)) keep.push(box(control));
    if (container.scrollHeight > container.clientHeight) {
      const r = box(container);
      keep.push({ left: Math.max(r.left, r.right - SCROLLBAR_STRIP), top: r.top, right: r.right, bottom: r.bottom });
    }
  }
  return { pass, keep };
}

// One queue for the whole page, so region updates reach native code one at a time, in order.
let sending: Promise<void> = Promise.resolve();

function queueRegions(
  send: Adapter['setClickThroughRegions'],
  enabled: boolean,
  scale: number,
  pass: Rect[],
  keep: Rect[],
) {
  sending = sending.then(() => send(enabled, scale, pass, keep).catch(() => undefined));
}

/** Lets clicks fall through the empty parts of a side window while it runs inside the program. */
export function useClickThrough(
  enabled: boolean,
  selector: string,
  target: Pick<Adapter, 'kind' | 'setClickThroughRegions'> = adapter,
): void {
  useEffect(() => {
    if (target.kind !== 'desktop') return undefined;
    const send = target.setClickThroughRegions;
    let lastSent: string | undefined;
    let frame: number | undefined;

    const measure = () => {
      frame = undefined;
      const { pass, keep } = measureClickRegions(document, selector);
      const scale = window.devicePixelRatio || 1;
      const text = JSON.stringify([enabled, scale, pass, keep]);
      if (text === lastSent) return;
      lastSent = text;
      queueRegions(send, enabled, scale, pass, keep);
    };
    const schedule = () => {
      if (frame === undefined) frame = requestAnimationFrame(measure);
    };

    const mutations = new MutationObserver(schedule);
    mutations.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    const resizes = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(schedule);
    resizes?.observe(document.documentElement);
    window.addEventListener('resize', schedule);
    document.addEventListener('scroll', schedule, true);
    schedule();

    return () => {
      mutations.disconnect();
      resizes?.disconnect();
      window.removeEventListener('resize', schedule);
      document.removeEventListener('scroll', schedule, true);
      if (frame !== undefined) cancelAnimationFrame(frame);
      // Until the next measuring the window takes every click again.
      queueRegions(send, false, window.devicePixelRatio || 1, [], []);
    };
  }, [enabled, selector, target]);
}
