import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../foundation/ui/fonts.css';
import { App } from './App';
import { viewFromSearch } from './viewName';
import { installPreviewHooks } from '../foundation/previewHooks';

const view = viewFromSearch(window.location.search);
document.documentElement.dataset.view = view;
installPreviewHooks();
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App view={view} />
    </StrictMode>,
  );
}
