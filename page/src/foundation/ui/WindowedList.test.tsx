import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { focusableIn } from './focus';
import { WindowedList } from './WindowedList';
import { itemOffsets, windowSegments } from './windowing';

afterEach(cleanup);

describe('windowSegments', () => {
  const offsets = itemOffsets(100, () => 10); // 1,000 px of 10 px rows
  const base = { offsets, viewTop: 0, viewBottom: 50, margin: 0, focus: [], around: 2, keep: [] };
  it.each([
    ['the rows in view', {}, [[0, 5]]],
    ['the margin on both sides, clamped to the list', { viewTop: 500, viewBottom: 550, margin: 20 }, [[48, 57]]],
    [
      'focus far from the view as its own run',
      { focus: [90] },
      [
        [0, 5],
        [88, 92],
      ],
    ],
    ['runs that touch merged into one', { focus: [8] }, [[0, 10]]],
    [
      'kept rows, and nothing for a view outside the list',
      { viewTop: 2000, viewBottom: 2050, keep: [0, 99] },
      [
        [0, 0],
        [99, 99],
      ],
    ],
    ['a focus index past the end ignored', { focus: [100] }, [[0, 5]]],
  ])('draws %s', (_name, change, runs) => {
    const segments = windowSegments({ ...base, ...change });
    expect(segments.map(({ from, to }) => [from, to])).toEqual(runs);
  });

  it('draws nothing for an empty list', () => {
    expect(windowSegments({ ...base, offsets: itemOffsets(0, () => 10), keep: [0, -1] })).toEqual([]);
  });
});

const ROWS = Array.from({ length: 10_000 }, (_, i) => `Row ${i + 1}`);
const ROW_HEIGHT = 40;
const VIEW_HEIGHT = 400;

/** A page that scrolls, holding a control, the list and another control, as the library pages do. */
function renderPage() {
  render(
    <div data-testid="scroller" style={{ overflowY: 'auto' }}>
      <button type="button">Before</button>
      <WindowedList
        aria-label="Rows"
        items={ROWS}
        itemKey={(row) => row}
        estimate={ROW_HEIGHT}
        renderItem={(row) => <button type="button">{row}</button>}
      />
      <button type="button">After</button>
    </div>,
  );
  const scroller = screen.getByTestId('scroller');
  const list = screen.getByRole('list', { name: 'Rows' });
  let scrollTop = 0;
  Object.defineProperty(scroller, 'clientHeight', { value: VIEW_HEIGHT });
  list.getBoundingClientRect = () => ({ top: -scrollTop }) as DOMRect;
  const scrollTo = (top: number) => {
    scrollTop = top;
    fireEvent.scroll(scroller);
  };
  scrollTo(0);
  return { list, scrollTo };
}

/** Moves focus as Tab (or Shift+Tab) does: to the next control in document order. */
function tab(backwards = false) {
  const controls = focusableIn(document.body);
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = controls[at + (backwards ? -1 : 1)];
  if (!next) throw new Error('Tab left the document');
  act(() => next.focus());
}

const drawnRows = (list: HTMLElement) => list.querySelectorAll('li[data-window-key]');
const focusedText = () => document.activeElement?.textContent;

describe('WindowedList over 10,000 rows', () => {
  it('draws the rows near the view, keeps the whole height, and tells each row its place', () => {
    const { list, scrollTo } = renderPage();
    expect(drawnRows(list).length).toBeLessThan(60);
    const gaps = [...list.querySelectorAll<HTMLElement>('.ui-window-gap')].map((gap) => parseFloat(gap.style.height));
    expect(gaps.reduce((sum, h) => sum + h, 0) + drawnRows(list).length * ROW_HEIGHT).toBe(ROWS.length * ROW_HEIGHT);
    for (const gap of list.querySelectorAll('.ui-window-gap')) expect(gap.getAttribute('aria-hidden')).toBe('true');

    scrollTo(5000 * ROW_HEIGHT);
    const row = screen.getByRole('button', { name: 'Row 5001' }).closest('li') as HTMLElement;
    expect(row.getAttribute('aria-posinset')).toBe('5001');
    expect(row.getAttribute('aria-setsize')).toBe('10000');
    expect(drawnRows(list).length).toBeLessThan(60);
  });

  it('walks by Tab from the control before it through the rows in order, never running out of drawn rows', () => {
    const { list } = renderPage();
    screen.getByRole('button', { name: 'Before' }).focus();
    for (let i = 1; i <= 300; i += 1) {
      tab();
      expect(focusedText()).toBe(`Row ${i}`);
    }
    expect(drawnRows(list).length).toBeLessThan(60);
    for (let i = 299; i >= 290; i -= 1) {
      tab(true);
      expect(focusedText()).toBe(`Row ${i}`);
    }
    // Three hundred steps of drawing take several seconds of a busy machine.
  }, 60_000);

  it('keeps the focused row drawn and focused while scrolling takes the view far from it', () => {
    const { list, scrollTo } = renderPage();
    const row = screen.getByRole('button', { name: 'Row 3' });
    act(() => row.focus());
    scrollTo(7000 * ROW_HEIGHT);
    expect(document.activeElement).toBe(row);
    expect(screen.getByRole('button', { name: 'Row 7001' })).toBeTruthy();
    tab();
    expect(focusedText()).toBe('Row 4');
    expect(drawnRows(list).length).toBeLessThan(80);
  });

  it('enters at the last row by Shift+Tab from the control after it, and leaves the rows it passed', () => {
    const { list } = renderPage();
    screen.getByRole('button', { name: 'After' }).focus();
    tab(true);
    expect(focusedText()).toBe('Row 10000');
    tab(true);
    expect(focusedText()).toBe('Row 9999');
    screen.getByRole('button', { name: 'Before' }).focus();
    act(() => screen.getByRole('button', { name: 'Before' }).blur());
    expect(screen.queryByRole('button', { name: 'Row 9990' })).toBeNull();
    expect(list.lastElementChild?.textContent).toBe('Row 10000');
  });
});

describe('WindowedList placed below other content', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws its first rows only for the part of the view it stands in, never for a view guessed before', () => {
    // The list stands 600 px down a window with nothing scrolling: of the rows the window could show from
    // its top, those past its bottom edge (and the margin) are never needed.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { top: this.getAttribute('aria-label') === 'Rows' ? 600 : 0 } as DOMRect;
    });
    const drawn = new Set<number>();
    render(
      <WindowedList
        aria-label="Rows"
        items={ROWS}
        itemKey={(row) => row}
        estimate={ROW_HEIGHT}
        renderItem={(row, index) => {
          drawn.add(index);
          return <span>{row}</span>;
        }}
      />,
    );
    const inView = Math.ceil((window.innerHeight - 600 + 800) / ROW_HEIGHT);
    expect(screen.getByText(`Row ${inView}`)).toBeTruthy();
    expect([...drawn].filter((index) => index > inView && index < ROWS.length - 1)).toEqual([]);
  });
});

describe('WindowedList with rows measured', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('keeps the whole height as drawn rows are measured and the list grows or changes', () => {
    // Each observer is handed its targets' heights by the test, as the engine would after a layout.
    const observers: { callback: (entries: unknown[]) => void; targets: Set<Element> }[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        targets = new Set<Element>();
        constructor(readonly callback: (entries: unknown[]) => void) {
          observers.push(this);
        }
        observe(target: Element) {
          this.targets.add(target);
        }
        unobserve(target: Element) {
          this.targets.delete(target);
        }
        disconnect() {
          this.targets.clear();
        }
      },
    );
    const given = new Map<string, number>();
    const heightOf = (key: string) => given.get(key) ?? ROW_HEIGHT;
    const measure = (height: (key: string) => number) =>
      act(() => {
        for (const observer of observers) {
          const entries = [...observer.targets].flatMap((target) => {
            const key = target.getAttribute('data-window-key');
            if (key === null) return [];
            given.set(key, height(key));
            return [{ target, borderBoxSize: [{ blockSize: height(key) }] }];
          });
          if (entries.length > 0) observer.callback(entries);
        }
      });
    const list = (rows: string[]) => (
      <WindowedList
        aria-label="Rows"
        items={rows}
        itemKey={(row) => row}
        estimate={ROW_HEIGHT}
        renderItem={(row) => <span>{row}</span>}
      />
    );
    const wholeHeight = (rows: string[]) => {
      const shown = screen.getByRole('list', { name: 'Rows' });
      const gaps = [...shown.querySelectorAll<HTMLElement>('.ui-window-gap')];
      const drawn = [...drawnRows(shown)].map((row) => heightOf(row.getAttribute('data-window-key') as string));
      expect(gaps.reduce((sum, gap) => sum + parseFloat(gap.style.height), 0) + drawn.reduce((a, b) => a + b, 0)).toBe(
        rows.reduce((sum, row) => sum + heightOf(row), 0),
      );
    };

    let rows = ROWS.slice(0, 1000);
    const { rerender } = render(list(rows));
    measure(() => 55);
    wholeHeight(rows);
    const steps: [string, string[]][] = [
      ['grown at its end', ROWS.slice(0, 1500)],
      ['a row gone near the top', ROWS.slice(0, 1500).filter((row) => row !== 'Row 3')],
      ['a new row at the top', ['Row 0', ...ROWS.slice(0, 1500)]],
      ['shorter', ROWS.slice(0, 20)],
    ];
    for (const [, next] of steps) {
      rows = next;
      rerender(list(rows));
      wholeHeight(rows);
      measure((key) => (key.endsWith('0') ? 70 : 55));
      wholeHeight(rows);
    }
  });
});
