import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FoldersStore, folderTexts } from '../../library/calls';
import { testCall } from '../../library/record/testing/calls';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import { AddToFolder } from './AddToFolder';
import { DELETE_FAILED, FolderPage } from './FolderPage';
import { SidebarFolders } from './SidebarFolders';
import { FoldersProvider } from './useFolders';

const FILE = JSON.stringify({ folders: [{ id: 'f1', name: 'Acme', icon: 'star', color: 'F472B6' }], dismissed: {} });

async function setup(calls = [testCall('c1', { folders: ['f1'] }), testCall('c2', { folders: ['f1'] })]) {
  const context = fakeContext(calls);
  context.files.files.set('folders.json', FILE);
  const folders = new FoldersStore(context.files);
  await folders.reload();
  const wrap = (children: ReactNode) => (
    <AppProvider context={context}>
      <FoldersProvider value={folders}>{children}</FoldersProvider>
    </AppProvider>
  );
  return { context, folders, wrap };
}

afterEach(cleanup);

describe('the folder views', () => {
  it('deletes a folder only after every call left it', async () => {
    const { context, folders, wrap } = await setup();
    context.navigation.open({ kind: 'folder', id: 'f1' });
    render(wrap(<FolderPage id="f1" />));
    expect(screen.getByText('2 calls')).toBeTruthy();

    context.files.failOnce('writeText', 'calls/c2/transcript.md', 'No space left on device (os error 28)');
    fireEvent.click(screen.getByText('Delete folder', { selector: 'button' }));
    expect(screen.getByText('Delete Acme? The calls stay in your notes.')).toBeTruthy();
    fireEvent.click(screen.getAllByText('Delete folder', { selector: 'button' }).at(-1) as HTMLElement);
    expect(await screen.findByText(DELETE_FAILED, {}, { timeout: 4000 })).toBeTruthy();
    expect(folders.folder('f1')).toBeDefined();
    expect(context.navigation.page).toEqual({ kind: 'folder', id: 'f1' });

    fireEvent.click(screen.getByText('Delete folder', { selector: 'button' }));
    fireEvent.click(screen.getAllByText('Delete folder', { selector: 'button' }).at(-1) as HTMLElement);
    await waitFor(() => expect(context.navigation.page).toEqual({ kind: 'home' }), { timeout: 4000 });
    expect(folders.folders).toEqual([]);
    expect(context.library.calls.map((call) => call.folders)).toEqual([undefined, undefined]);
    expect(JSON.parse(context.files.files.get('folders.json') ?? '')).toEqual({ folders: [], dismissed: {} });
    expect(screen.getByText('This folder was deleted.')).toBeTruthy();
    // Role queries are slow in the test's document; a loaded machine needs more than the default.
  }, 15_000);

  it('counts each folder in the sidebar, and shows a save error with Retry', async () => {
    const { context, folders, wrap } = await setup([testCall('c1', { folders: ['f1'] })]);
    render(wrap(<SidebarFolders />));
    expect(screen.getByRole('button', { name: /Acme/ }).textContent).toBe('●Acme1');
    context.files.failOnce('writeText', 'folders.json', 'Read-only file system (os error 30)');
    await act(() => folders.dismiss('f1', 'c9'));
    expect(screen.getByRole('alert').textContent).toBe(folderTexts.saveFailed);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry' })));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('adds a call to a folder and takes it out again from the call page', async () => {
    const { context, wrap } = await setup([testCall('c1')]);
    const view = () => wrap(<AddToFolder call={context.library.calls[0] ?? testCall('c1')} />);
    const { rerender } = render(view());
    const box = screen.getByRole('checkbox', { name: 'Acme' }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    await act(async () => fireEvent.click(box));
    await waitFor(() => expect(context.library.calls[0]?.folders).toEqual(['f1']));
    rerender(view());
    expect((screen.getByRole('checkbox', { name: 'Acme' }) as HTMLInputElement).checked).toBe(true);

    const empty = fakeContext([testCall('c1')]);
    const none = new FoldersStore(empty.files);
    await none.reload();
    render(
      <AppProvider context={empty}>
        <FoldersProvider value={none}>
          <AddToFolder call={testCall('c1')} />
        </FoldersProvider>
      </AppProvider>,
    );
    expect(screen.getByText('No folders yet. Add one in the sidebar.')).toBeTruthy();
  });
});
