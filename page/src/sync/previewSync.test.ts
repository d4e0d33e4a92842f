// The preview answers the sync endpoints with the reference model once the sync feature puts it in.
import { describe, expect, it } from 'vitest';
import { previewAdapter } from '../foundation/adapter';
import { EventBus } from '../foundation/preview/events';
import { PreviewAdapter } from '../foundation/preview/previewAdapter';
import { readPreviewQuery } from '../foundation/preview/query';
import { MemoryFiles } from '../foundation/memoryFiles';
import { makeServerApi } from '../foundation/serverApi';
import { installPreviewSync, previewSyncServer } from './previewSync';
import { parsePull } from './pullReader';

describe('previewSyncServer', () => {
  it("fills the sync slot of the page's preview adapter, and of none inside the program", () => {
    installPreviewSync();
    expect(previewAdapter?.syncServer).toBe(previewSyncServer);
    expect(() => installPreviewSync(undefined)).not.toThrow();
  });

  it('backs up and answers a signed-in preview; a push it cannot read stores nothing', async () => {
    const adapter = new PreviewAdapter({ files: new MemoryFiles(), bus: new EventBus(), query: readPreviewQuery('') });
    installPreviewSync(adapter);
    const api = makeServerApi((request) => adapter.http(request));
    const before = previewSyncServer.rev;
    const file = { type: 'file', path: 'drafts.json', editedAt: '2025-01-01T10:00:00Z', body: '{}' };
    expect(await api.syncPush('nrv_preview', [file])).toEqual([{ status: 'ok', stale: [] }]);
    const page = await api.syncPull('nrv_preview', before, parsePull);
    expect(page.changes).toEqual([
      { type: 'file', path: 'drafts.json', deleted: false, editedAt: file.editedAt, body: '{}' },
    ]);
    await expect(api.syncPush('nrv_preview', [file, { type: 'file' }])).rejects.toMatchObject({
      status: 400,
      code: 'invalid_push',
    });
    expect(previewSyncServer.rev).toBe(before + 1);
  });
});
