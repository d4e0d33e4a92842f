import type { Adapter } from './adapterTypes';
import { shellBridge } from './bridge';
import { createNativeAdapter } from './nativeAdapter';
import { previewEvents } from './preview/events';
import { MemoryFiles } from './memoryFiles';
import { createPreviewAdapter, type PreviewAdapter } from './preview/previewAdapter';

export type { Adapter, HttpRequest, HttpResponse, Unsubscribe } from './adapterTypes';
export { inShell } from './bridge';
export { readAll } from './proxyFetch';

const bridge = shellBridge();

/** The preview's adapter when the page runs in a plain browser, else absent. */
export const previewAdapter: PreviewAdapter | undefined = bridge
  ? undefined
  : createPreviewAdapter(new MemoryFiles(), previewEvents);

/** Chosen once at load: native code inside the program, the preview in a plain browser. */
export const adapter: Adapter = bridge ? createNativeAdapter(bridge) : (previewAdapter as PreviewAdapter);

/** Installs the preview's keyboard stand-ins for global shortcuts; nothing inside the program. */
export function previewKeyboard(): () => void {
  return previewAdapter ? previewAdapter.installKeyboard() : () => undefined;
}
