import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { PanelLine } from './panelState';
import { TranscriptView, type TranscriptState } from './TranscriptView';

afterEach(cleanup);

const lineOf = (n: number): PanelLine => ({
  id: `l${n}`,
  speaker: n % 2 === 0 ? 'them' : 'you',
  finalText: `line ${n}`,
  volatileText: '',
  isQuestion: false,
});
const callOf = (count: number): TranscriptState => ({
  lines: Array.from({ length: count }, (_, n) => lineOf(n)),
  themName: 'Dana',
  heardThem: true,
  status: { kind: 'listening', since: Date.now() },
});
const drawnTexts = () =>
  Array.from(document.querySelectorAll('.transcript-line .line-final')).map((line) => line.textContent);

/** A scrolling box with a size, which jsdom does not lay out. */
function scroller(height: number) {
  const box = document.createElement('div');
  box.className = 'panel-body';
  let top = 0;
  Object.defineProperties(box, {
    clientHeight: { get: () => height },
    scrollHeight: { get: () => 100_000 },
    scrollTop: { get: () => top, set: (value: number) => (top = value) },
  });
  document.body.append(box);
  return box;
}

describe('the transcript view', () => {
  it('draws only the lines near the end of a long call, and follows new ones', () => {
    const box = scroller(400);
    const view = render(<TranscriptView state={callOf(3000)} scroller=".panel-body" />, { container: box });
    expect(drawnTexts().length).toBeLessThan(60);
    expect(drawnTexts().at(-1)).toBe('line 2999');
    expect(drawnTexts()).not.toContain('line 0');
    expect(document.querySelector('.transcript-line--newest')).toBeNull();

    view.rerender(<TranscriptView state={callOf(3001)} scroller=".panel-body" />);
    expect(drawnTexts().at(-1)).toBe('line 3000');
    expect(document.querySelector('.transcript-line--newest .speaker')?.textContent).toBe('Dana');
    expect(box.scrollTop).toBe(100_000);
  });

  it('a reader scrolled to the top sees the first lines, and stays there as lines arrive', () => {
    const box = scroller(400);
    const view = render(<TranscriptView state={callOf(3000)} scroller=".panel-body" />, { container: box });
    act(() => {
      box.scrollTop = 0;
      box.dispatchEvent(new Event('scroll'));
    });
    expect(drawnTexts()[0]).toBe('line 0');
    view.rerender(<TranscriptView state={callOf(3001)} scroller=".panel-body" />);
    expect(drawnTexts()[0]).toBe('line 0');
    expect(drawnTexts()).not.toContain('line 3000');
    expect(box.scrollTop).toBe(0);
  });
});
