import { previewAdapter, previewKeyboard } from './adapter';
import type { PreviewAdapter } from './preview/previewAdapter';

declare global {
  interface Window {
    /** Present only in the browser preview, for trying things from the console and for page tests. */
    norvuPreview?: { adapter: PreviewAdapter; [handle: string]: unknown };
  }
}

/** In a plain browser: keyboard stand-ins for the global shortcuts and a console handle. */
export function installPreviewHooks(): void {
  if (!previewAdapter) return;
  previewKeyboard();
  window.norvuPreview = { adapter: previewAdapter };
}

/** In a plain browser, makes a store reachable as `window.norvuPreview.<name>` beside the adapter. */
export function exposePreviewHandle(name: string, value: unknown): void {
  if (window.norvuPreview) window.norvuPreview[name] = value;
}
