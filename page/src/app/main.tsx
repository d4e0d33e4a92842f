import { StrictMode } from 'react';
import '../foundation/ui/fonts.css';
import '../foundation/ui/style.css';
import './app.css';
import { inShell, previewAdapter } from '../foundation/adapter';
import { loadFaces } from '../foundation/ui/loadFaces';
import { exposeHandle } from '../foundation/pageHandles';
import { collectWhenQuiet } from '../foundation/quietCollection';
import { installPreviewHooks } from '../foundation/previewHooks';
import { AppRoot } from './AppRoot';
import { AppProvider } from './appReact';
import { drawPage } from './firstDrawing';
import { appContext } from './features';
import { applyStartupQuery } from './startupQuery';
import { seedPreviewFiles } from './previewSeed';
import { startMainWindow } from './startMainWindow';
import { chooseView, hasTransparentPage, runsMainWindow, viewFromSearch } from './viewName';
import { installPreviewSync } from '../sync/previewSync';

loadFaces(document.fonts);
const view = viewFromSearch(window.location.search);
const choice = chooseView(view, inShell);
document.documentElement.dataset.view = view;
if (hasTransparentPage(choice)) document.body.classList.add('panel-window');
if (runsMainWindow(choice)) {
  collectWhenQuiet(window);
  if (previewAdapter) seedPreviewFiles(previewAdapter.files);
  installPreviewHooks();
  installPreviewSync();
  for (const [name, store] of Object.entries({
    navigation: appContext.navigation,
    appInfo: appContext.appInfo,
    captureProtection: appContext.captureProtection,
    prefs: appContext.prefs,
    auth: appContext.auth,
    library: appContext.library,
    search: appContext.search,
    calendar: appContext.calendar,
    updater: appContext.updater,
    quitBlock: appContext.quitBlock,
  })) {
    exposeHandle(name, store);
  }
  void startMainWindow(appContext).then(() => applyStartupQuery(window.location.search, appContext));
}
const root = document.getElementById('root');
if (root) {
  drawPage(
    root,
    <StrictMode>
      <AppProvider context={appContext}>
        <AppRoot choice={choice} />
      </AppProvider>
    </StrictMode>,
  );
}
