import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../foundation/ui/fonts.css';
import '../foundation/ui/style.css';
import './app.css';
import { inShell } from '../foundation/adapter';
import { installPreviewHooks } from '../foundation/previewHooks';
import { AppRoot } from './AppRoot';
import { chooseView, hasTransparentPage, viewFromSearch } from './viewName';

const view = viewFromSearch(window.location.search);
const choice = chooseView(view, inShell);
document.documentElement.dataset.view = view;
if (hasTransparentPage(choice)) document.body.classList.add('panel-window');
installPreviewHooks();
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot choice={choice} />
    </StrictMode>,
  );
}
