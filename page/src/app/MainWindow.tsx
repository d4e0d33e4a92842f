import { memo, useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { useStore } from '../foundation/hooks';
import { focusableHeading, focusHeading, useFocusRescue } from '../foundation/ui';
import { useApp } from './appReact';
import { FeedbackDialog } from './FeedbackDialog';
import { MainBanners } from './MainBanners';
import { Onboarding } from './onboarding/Onboarding';
import type { Page } from './navigator';
import { PageView } from './PageView';
import { PreviewSideOverlays } from './PreviewSideOverlays';
import { SearchPalette } from './SearchPalette';
import { Sidebar } from './Sidebar';

function isPaletteKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.code === 'KeyK';
}

/** How long a new page may take to draw its heading (a call read from disk) before focus stops waiting. */
const HEADING_WAIT_MS = 5_000;

/**
 * A new page takes focus on its heading, so that a keyboard user goes on from its top and a screen
 * reader says where they are. Focus held by a dialog or the setup on top stays there.
 */
function useHeadingOnNewPage(pageKey: string, frame: HTMLElement | null, area: RefObject<HTMLElement | null>) {
  const shown = useRef(pageKey);
  useEffect(() => {
    if (shown.current === pageKey) return;
    shown.current = pageKey;
    const content = area.current;
    const active = document.activeElement;
    if (!content || (active && active !== document.body && !frame?.contains(active))) return;
    const heading = content.querySelector('h1');
    if (heading) {
      focusHeading(heading);
      return;
    }
    const observer = new MutationObserver(() => {
      const drawn = content.querySelector('h1');
      const now = document.activeElement;
      if (now && now !== document.body && now !== active) return stop();
      if (drawn) {
        focusHeading(drawn);
        stop();
      }
    });
    const timer = setTimeout(() => stop(), HEADING_WAIT_MS);
    function stop() {
      observer.disconnect();
      clearTimeout(timer);
    }
    observer.observe(content, { childList: true, subtree: true });
    return stop;
  }, [pageKey, frame, area]);
}

interface WindowContentProps {
  page: Page;
  pageArea: RefObject<HTMLDivElement | null>;
  onSearch: () => void;
  onFeedback: () => void;
  /** The versions of the stores the window follows: the content is drawn again whenever one changes. */
  versions: string;
}

/**
 * The sidebar and the current page. Drawn again when the window's stores change, but not when only the
 * window's own state does: its frame is known only once it is first drawn, and drawing the whole window a
 * second time then cost the first start about 10 ms of its longest pause; opening the palette or the
 * feedback dialog changes nothing in it either.
 */
const WindowContent = memo(function WindowContent({ page, pageArea, onSearch, onFeedback }: WindowContentProps) {
  return (
    <>
      <Sidebar onSearch={onSearch} onFeedback={onFeedback} />
      <main className="main-window__content">
        <div className="main-window__banners">
          <MainBanners />
        </div>
        <div ref={pageArea} className="main-window__page">
          <PageView page={page} />
        </div>
      </main>
    </>
  );
});

/** The main window: the sidebar beside the current page, with the palette, dialogs and setup on top. */
export function MainWindow() {
  const { navigation, busy } = useApp();
  useStore(navigation);
  useStore(busy);
  const [palette, setPalette] = useState(false);
  const [feedback, setFeedback] = useState(false);
  const [frame, setFrame] = useState<HTMLDivElement | null>(null);
  const pageArea = useRef<HTMLDivElement>(null);
  const openPalette = useCallback(() => setPalette(true), []);
  const openFeedback = useCallback(() => setFeedback(true), []);
  useFocusRescue(frame, () => {
    const heading = pageArea.current?.querySelector('h1');
    return heading ? focusableHeading(heading) : undefined;
  });
  useHeadingOnNewPage(JSON.stringify(navigation.page), frame, pageArea);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isPaletteKey(event)) return;
      event.preventDefault();
      setPalette((open) => !open);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <>
      <div ref={setFrame} className="main-window" inert={busy.active} aria-busy={busy.active} data-testid="view">
        <WindowContent
          page={navigation.page}
          pageArea={pageArea}
          onSearch={openPalette}
          onFeedback={openFeedback}
          versions={`${navigation.getVersion()}:${busy.getVersion()}`}
        />
      </div>
      {palette && <SearchPalette onClose={() => setPalette(false)} />}
      {feedback && <FeedbackDialog onClose={() => setFeedback(false)} />}
      <PreviewSideOverlays />
      <Onboarding />
    </>
  );
}
