import { useEffect, useState } from 'react';
import { useStore } from '../foundation/hooks';
import { useApp } from './appReact';
import { FeedbackDialog } from './FeedbackDialog';
import { MainBanners } from './MainBanners';
import { Onboarding } from './onboarding/Onboarding';
import { PageView } from './PageView';
import { PreviewSideOverlays } from './PreviewSideOverlays';
import { SearchPalette } from './SearchPalette';
import { Sidebar } from './Sidebar';

function isPaletteKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.code === 'KeyK';
}

/** The main window: the sidebar beside the current page, with the palette, dialogs and setup on top. */
export function MainWindow() {
  const { navigation, busy } = useApp();
  useStore(navigation);
  useStore(busy);
  const [palette, setPalette] = useState(false);
  const [feedback, setFeedback] = useState(false);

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
      <div className="main-window" inert={busy.active} aria-busy={busy.active} data-testid="view">
        <Sidebar onSearch={() => setPalette(true)} onFeedback={() => setFeedback(true)} />
        <main className="main-window__content">
          <div className="main-window__banners">
            <MainBanners />
          </div>
          <div className="main-window__page">
            <PageView page={navigation.page} />
          </div>
        </main>
      </div>
      {palette && <SearchPalette onClose={() => setPalette(false)} />}
      {feedback && <FeedbackDialog onClose={() => setFeedback(false)} />}
      <PreviewSideOverlays />
      <Onboarding />
    </>
  );
}
