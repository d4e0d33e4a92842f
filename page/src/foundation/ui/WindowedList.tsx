import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type ReactNode,
  type RefCallback,
} from 'react';
import { sharedPrefix } from '../sortedList';
import { itemOffsets, windowSegments, type Segment } from './windowing';

const KEY_ATTRIBUTE = 'data-window-key';
/** Pixels drawn beyond each edge of the view. */
const MARGIN = 800;
/** The view is read again only after it moved this far, so that small scrolls cost no render. */
const SLACK = MARGIN / 4;
/** Neighbours drawn on each side of the focused item, so Tab and Shift+Tab always find the next row. */
const AROUND = 8;

export interface WindowOptions {
  /** A stable key per item, in list order. */
  keys: readonly string[];
  /** The height in pixels assumed for an item until it has been drawn and measured. */
  estimate: (index: number) => number;
}

export interface ListWindow {
  /** Give to the list's own element: its top is where item 0 starts. */
  listProps: {
    ref: RefCallback<HTMLElement>;
    onFocus: (event: FocusEvent<HTMLElement>) => void;
    onBlur: (event: FocusEvent<HTMLElement>) => void;
  };
  /** The runs of items to draw, in order. */
  segments: Segment[];
  /** The empty height to leave before segment `at` (or after the last one when `at` is segments.length). */
  gapBefore: (at: number) => number;
  /** Give to an item's outermost element: it is measured and found again by focus. */
  itemProps: (index: number) => { [KEY_ATTRIBUTE]: string; ref: RefCallback<HTMLElement> };
}

/** The nearest ancestor that scrolls, or nothing when the document itself does. */
function scrollParent(element: HTMLElement): HTMLElement | undefined {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll' || overflowY === 'overlay') return node;
  }
  return undefined;
}

/** The part of the list that is on screen, in the list's own coordinates. */
function visiblePart(list: HTMLElement): { top: number; bottom: number } {
  const scroller = scrollParent(list);
  const listTop = list.getBoundingClientRect().top;
  if (!scroller) return { top: -listTop, bottom: -listTop + window.innerHeight };
  const top = scroller.getBoundingClientRect().top - listTop;
  return { top, bottom: top + scroller.clientHeight };
}

/**
 * Draws only the items of a long list near the view, plus the focused item with its neighbours and the
 * first and last items. Focus therefore never falls out of the document as rows leave the view, Tab enters
 * the list at its first row and Shift+Tab at its last as with every row drawn, and the page scrolls as it
 * did, with empty space standing in for the rows not drawn.
 */
export function useListWindow({ keys, estimate }: WindowOptions): ListWindow {
  const [list, setList] = useState<HTMLElement | null>(null);
  // Unknown until the list's element is laid out: rows drawn for a guessed view (the list at the view's
  // top) were laid out and then mostly dropped, the first rows of a long list drawn and laid out twice over.
  const [view, setView] = useState<{ top: number; bottom: number }>();
  const [focusedKey, setFocusedKey] = useState<string>();
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  // A list that grows at its end, or whose drawn rows are measured, is worked out again only from the
  // first item that changed: the keys measured anew since, and where the last render drew each item.
  const resized = useRef(new Set<string>());
  const drawnAt = useRef(new Map<string, number>());
  const worked = useRef<{ keys: readonly string[]; offsets: Float64Array } | undefined>(undefined);

  const offsets = useMemo(
    () => {
      const before = worked.current;
      let from = before ? sharedPrefix(before.keys, keys) : 0;
      for (const key of resized.current) {
        const at = drawnAt.current.get(key);
        from = at !== undefined && keys[at] === key ? Math.min(from, at) : 0;
      }
      resized.current.clear();
      drawnAt.current.clear();
      const next = itemOffsets(
        keys.length,
        (index) => heights.current.get(keys[index] as string) ?? estimate(index),
        before && { offsets: before.offsets, from },
      );
      worked.current = { keys, offsets: next };
      return next;
    },
    // `measured` counts the height changes kept in the ref.
    [keys, estimate, measured],
  );

  const readView = useCallback(() => {
    if (!list) return;
    const next = visiblePart(list);
    setView((now) =>
      now && Math.abs(now.top - next.top) < SLACK && Math.abs(now.bottom - next.bottom) < SLACK ? now : next,
    );
  }, [list]);

  // Content above the list (a card that loads) moves it without any scroll, so the view is read after
  // every render as well as on scrolls and resizes.
  useLayoutEffect(readView);
  useEffect(() => {
    if (!list) return;
    const scroller = scrollParent(list);
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener('scroll', readView, { passive: true });
    window.addEventListener('resize', readView);
    const resizes = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(readView);
    if (scroller) {
      resizes?.observe(scroller);
      if (scroller.firstElementChild) resizes?.observe(scroller.firstElementChild);
    }
    return () => {
      target.removeEventListener('scroll', readView);
      window.removeEventListener('resize', readView);
      resizes?.disconnect();
    };
  }, [list, readView]);

  const sizes = useMemo(() => {
    if (typeof ResizeObserver === 'undefined') return undefined;
    return new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const key = entry.target.getAttribute(KEY_ATTRIBUTE);
        const height = entry.borderBoxSize[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
        // A height of 0 is an item not laid out (hidden page): the estimate stays better.
        if (key === null || height <= 0) continue;
        if (Math.abs((heights.current.get(key) ?? -1) - height) > 0.5) {
          heights.current.set(key, height);
          resized.current.add(key);
          changed = true;
        }
      }
      if (changed) setMeasured((n) => n + 1);
    });
  }, []);
  useEffect(() => () => sizes?.disconnect(), [sizes]);

  const focusedIndex = useMemo(() => (focusedKey === undefined ? -1 : keys.indexOf(focusedKey)), [keys, focusedKey]);
  const segments = useMemo(
    () =>
      windowSegments({
        offsets,
        // No view yet: only the rows that are always drawn.
        viewTop: view?.top ?? -Infinity,
        viewBottom: view?.bottom ?? -Infinity,
        margin: MARGIN,
        focus: focusedIndex >= 0 ? [focusedIndex] : [],
        around: AROUND,
        keep: [0, keys.length - 1],
      }),
    [offsets, view, focusedIndex, keys.length],
  );

  const gapBefore = (at: number): number => {
    const previousEnd = at === 0 ? 0 : (offsets[(segments[at - 1] as Segment).to + 1] as number);
    const start =
      at === segments.length ? (offsets[keys.length] as number) : (offsets[(segments[at] as Segment).from] as number);
    return Math.max(0, start - previousEnd);
  };

  const measure = useCallback<RefCallback<HTMLElement>>(
    (element) => {
      if (!element || !sizes) return;
      sizes.observe(element);
      return () => sizes.unobserve(element);
    },
    [sizes],
  );

  return {
    listProps: {
      ref: setList,
      onFocus: (event) => {
        const key = (event.target as Element).closest(`[${KEY_ATTRIBUTE}]`)?.getAttribute(KEY_ATTRIBUTE);
        if (key != null) setFocusedKey(key);
      },
      onBlur: (event) => {
        if (!(event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget))) {
          setFocusedKey(undefined);
        }
      },
    },
    segments,
    gapBefore,
    itemProps: (index) => {
      const key = keys[index] as string;
      drawnAt.current.set(key, index);
      return { [KEY_ATTRIBUTE]: key, ref: measure };
    },
  };
}

/** Empty space standing for rows that are not drawn; hidden from assistive technology. */
export function WindowGap({ height, as: Tag = 'div' }: { height: number; as?: 'div' | 'li' }) {
  if (height <= 0) return null;
  return <Tag className="ui-window-gap" aria-hidden="true" style={{ height }} />;
}

export interface WindowedListProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  /** Assumed height of an item before it is measured, in pixels. */
  estimate: number;
  renderItem: (item: T, index: number) => ReactNode;
  /** A list (each item an `li` that tells its place among all items) or plain blocks. */
  as?: 'ul' | 'div';
  className?: string;
  itemClassName?: string;
  'aria-label'?: string;
}

/** A long list drawn a window at a time (`useListWindow`), for lists whose items need no grouping. */
export function WindowedList<T>({
  items,
  itemKey,
  estimate,
  renderItem,
  as = 'ul',
  className,
  itemClassName,
  'aria-label': label,
}: WindowedListProps<T>) {
  const keys = useMemo(() => items.map(itemKey), [items, itemKey]);
  const estimateOf = useCallback(() => estimate, [estimate]);
  const { listProps, segments, gapBefore, itemProps } = useListWindow({ keys, estimate: estimateOf });
  const Item = as === 'ul' ? 'li' : 'div';
  const List = as;
  return (
    <List {...listProps} className={className} aria-label={label}>
      {windowedChildren(segments, gapBefore, Item, (index) => (
        <Item
          key={keys[index]}
          {...itemProps(index)}
          className={itemClassName}
          {...(as === 'ul' ? { 'aria-setsize': items.length, 'aria-posinset': index + 1 } : {})}
        >
          {renderItem(items[index] as T, index)}
        </Item>
      ))}
    </List>
  );
}

/**
 * The drawn items with the gaps between them, as one flat run of siblings: an item keeps its element (and
 * so its focus) while the runs around it grow, shrink and merge.
 */
export function windowedChildren(
  segments: readonly Segment[],
  gapBefore: (at: number) => number,
  gapAs: 'div' | 'li',
  renderIndex: (index: number) => ReactNode,
): ReactNode[] {
  const children: ReactNode[] = [];
  segments.forEach((segment, at) => {
    children.push(<WindowGap key={`gap:${at}`} height={gapBefore(at)} as={gapAs} />);
    for (let index = segment.from; index <= segment.to; index += 1) children.push(renderIndex(index));
  });
  children.push(<WindowGap key="gap:end" height={gapBefore(segments.length)} as={gapAs} />);
  return children;
}
