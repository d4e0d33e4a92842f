import { useMemo, useState } from 'react';
import { useStore } from '../../foundation/hooks';
import { Button, ErrorLine } from '../../foundation/ui';
import { paintableColor } from '../../library/calls';
import type { CallHead } from '../../library/record';
import { useApp } from '../appReact';
import { FolderNameDialog } from './FolderNameDialog';
import { useFolders } from './useFolders';
import './folders.css';

/** The sidebar's folders: one row each with its colour and number of calls, "+ New folder", and errors. */
export function SidebarFolders() {
  const { navigation, library } = useApp();
  const folders = useStore(useFolders());
  useStore(navigation);
  useStore(library);
  const [naming, setNaming] = useState(false);
  const current = navigation.page;
  // Counted once per list, not per folder on every change of the library (a progress step, a save).
  const counts = useMemo(() => folderCounts(library.calls), [library.calls]);

  const create = (name: string) => {
    const folder = folders.create(name);
    if (folder) navigation.open({ kind: 'folder', id: folder.id });
  };

  return (
    <>
      <div className="sidebar__label">Folders</div>
      {folders.folders.map((folder) => {
        const count = counts.get(folder.id) ?? 0;
        return (
          <button
            key={folder.id}
            type="button"
            className="sidebar-entry"
            aria-current={current.kind === 'folder' && current.id === folder.id ? 'page' : undefined}
            onClick={() => navigation.open({ kind: 'folder', id: folder.id })}
          >
            <span className="folder-dot" style={{ color: `#${paintableColor(folder.color)}` }} aria-hidden="true">
              ●
            </span>
            <span className="sidebar-entry__label">{folder.name}</span>
            {count > 0 && (
              <span className="folder-count" aria-label={count === 1 ? '1 call' : `${count} calls`}>
                {count}
              </span>
            )}
          </button>
        );
      })}
      <button type="button" className="sidebar-entry" onClick={() => setNaming(true)}>
        <span className="sidebar-entry__label">+ New folder</span>
      </button>
      {folders.error !== undefined && (
        <div className="folder-error">
          <ErrorLine>{folders.error}</ErrorLine>
          <Button onClick={() => void folders.retry()}>Retry</Button>
        </div>
      )}
      {naming && <FolderNameDialog action="Create" onSubmit={create} onClose={() => setNaming(false)} />}
    </>
  );
}

function folderCounts(calls: readonly CallHead[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const { folders } of calls) {
    if (folders === undefined || folders.length === 0) continue;
    // Most calls are in no folder or one: a set (against a folder named twice by hand) only for the others.
    for (const id of folders.length === 1 ? folders : new Set(folders)) counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  return counts;
}
