import { useStore } from '../../foundation/hooks';
import { Checkbox } from '../../foundation/ui';
import type { CallHead } from '../../library/record';
import { useApp } from '../appReact';
import { useFolders } from './useFolders';
import './folders.css';

/** The call page's "Add to folder": one check box per folder, checked while the call is in it. */
export function AddToFolder({ call }: { call: CallHead }) {
  const { library } = useApp();
  const folders = useStore(useFolders());
  const list = folders.folders;
  return (
    <details className="add-to-folder">
      <summary>Add to folder</summary>
      {list.length === 0 ? (
        <p className="add-to-folder__empty">No folders yet. Add one in the sidebar.</p>
      ) : (
        <div className="add-to-folder__list">
          {list.map((folder) => (
            <Checkbox
              key={folder.id}
              checked={call.folders?.includes(folder.id) ?? false}
              onChange={(on) => void library.setFolder(call.id, folder.id, on)}
            >
              {folder.name}
            </Checkbox>
          ))}
        </div>
      )}
    </details>
  );
}
