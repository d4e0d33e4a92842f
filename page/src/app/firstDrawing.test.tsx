import { afterEach, describe, expect, it } from 'vitest';
import type { Root } from 'react-dom/client';
import { drawPage } from './firstDrawing';

const PARTS = 30;
const PART_MS = 2;
let root: Root | undefined;

afterEach(() => {
  root?.unmount();
  root = undefined;
});

describe('drawPage', () => {
  it('gives way to the page’s timers while its first drawing is worked out, and then shows it whole', async () => {
    // Parts that each cost a little, as a window's first drawing does; a timer set as the drawing begins
    // tells how much of it was done by the time the page had a turn of its own.
    let drawn = 0;
    let drawnAtTimer: number | undefined;
    function Part({ index }: { index: number }) {
      if (index === 0 && drawn === 0) setTimeout(() => (drawnAtTimer = drawn), 0);
      const until = performance.now() + PART_MS;
      while (performance.now() < until);
      drawn += 1;
      return <li>{`part ${index}`}</li>;
    }
    const container = document.createElement('div');
    root = drawPage(
      container,
      <ul>
        {Array.from({ length: PARTS }, (_, index) => (
          <Part key={index} index={index} />
        ))}
      </ul>,
    );
    const deadline = Date.now() + 5000;
    while (container.querySelectorAll('li').length < PARTS && Date.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 5));
    expect(container.querySelectorAll('li')).toHaveLength(PARTS);
    expect(drawnAtTimer).toBeLessThan(PARTS);
  });
});
