// The browser preview's sync server: one reference model per tab, empty at load, so the first sync
// of a signed-in preview backs up its sample data into it.
import { previewAdapter } from '../foundation/adapter';
import type { PreviewAdapter } from '../foundation/preview/previewAdapter';
import { MockSyncServer } from './mockSyncServer';

export const previewSyncServer = new MockSyncServer();

/** Puts the model into the preview adapter's sync slot; nothing inside the program. */
export function installPreviewSync(target: PreviewAdapter | undefined = previewAdapter): void {
  if (target) target.syncServer = previewSyncServer;
}
