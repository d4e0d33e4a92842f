import { useDragRegions } from '../foundation/dragRegion';
import { MainWindow } from './MainWindow';
import { InterviewWindowView, PanelPreviewFrame, PanelWindowView, RepoWindowView } from './sideViews';
import type { ViewChoice } from './viewName';

/** The page's root: one of the four windows' views, chosen once at load. */
export function AppRoot({ choice }: { choice: ViewChoice }) {
  // The frameless side windows move by their headers.
  useDragRegions(choice === 'repo' || choice === 'interview' || choice === 'panel');
  switch (choice) {
    case 'repo':
      return <RepoWindowView />;
    case 'interview':
      return <InterviewWindowView />;
    case 'panel':
      return <PanelWindowView />;
    case 'panelPreview':
      return <PanelPreviewFrame />;
    case 'main':
      return <MainWindow />;
  }
}
