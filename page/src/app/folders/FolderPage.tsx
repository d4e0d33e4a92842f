import { useState } from 'react';
import { useStore } from '../../foundation/hooks';
import { Button, Dialog, ErrorLine, PageFrame, Select, WindowedList, type SelectOption } from '../../foundation/ui';
import type { CallHead } from '../../library/record';
import { type Folder, folderColors, folderIcons } from '../../library/calls';
import { useApp } from '../appReact';
import { FolderChat } from '../pages/chat/FolderChat';
import { FolderNameDialog } from './FolderNameDialog';
import { useFolders } from './useFolders';
import './folders.css';

const ICON_NAMES: Record<string, string> = {
  folder: 'Folder',
  'person.2': 'Two people',
  'person.3': 'Three people',
  briefcase: 'Briefcase',
  'building.2': 'Building',
  star: 'Star',
  flag: 'Flag',
  bolt: 'Bolt',
  lightbulb: 'Light bulb',
  'chart.line.uptrend.xyaxis': 'Chart',
  'dollarsign.circle': 'Dollar',
  hammer: 'Hammer',
  graduationcap: 'Graduation cap',
  heart: 'Heart',
};

const COLOR_NAMES: Record<string, string> = {
  '5BC8D6': 'Teal',
  '3FB86B': 'Green',
  FFB020: 'Amber',
  A78BFA: 'Violet',
  F472B6: 'Pink',
  F0645A: 'Red',
  '8A8A90': 'Grey',
};

export const DELETE_FAILED = "Couldn't take every call out of the folder, so it was kept. Try again.";

/** The choices of a select, with the folder's own value kept when it is none of them. */
function options(values: readonly string[], names: Record<string, string>, current: string): SelectOption[] {
  const known = values.map((value) => ({ value, label: names[value] ?? value }));
  return values.includes(current) ? known : [{ value: current, label: current }, ...known];
}

const CALL_ROW_HEIGHT = 45;
const callKey = (call: CallHead): string => call.id;

const countText = (n: number): string => (n === 1 ? '1 call' : `${n} calls`);

function FolderView({ folder }: { folder: Folder }) {
  const { navigation, library } = useApp();
  const folders = useFolders();
  const [renaming, setRenaming] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string>();
  const calls = library.calls.filter((call) => call.folders?.includes(folder.id));

  const remove = async () => {
    setConfirming(false);
    setDeleting(true);
    setError(undefined);
    // The folder goes only when every call left it: a call still listing it would point at nothing.
    const results = await Promise.all(calls.map((call) => library.setFolder(call.id, folder.id, false)));
    setDeleting(false);
    if (results.some((ok) => !ok)) {
      setError(DELETE_FAILED);
      return;
    }
    await folders.remove(folder.id);
    navigation.open({ kind: 'home' });
  };

  return (
    <PageFrame title={folder.name}>
      <p className="folder-page__count">{countText(calls.length)}</p>
      <div className="folder-page__tools">
        <Button onClick={() => setRenaming(true)}>Rename</Button>
        <Select
          aria-label="Folder icon"
          value={folder.icon}
          options={options(folderIcons, ICON_NAMES, folder.icon)}
          onChange={(icon) => void folders.update({ ...folder, icon })}
        />
        <Select
          aria-label="Folder color"
          value={folder.color}
          options={options(folderColors, COLOR_NAMES, folder.color)}
          onChange={(color) => void folders.update({ ...folder, color })}
        />
        <Button variant="danger" disabled={deleting} onClick={() => setConfirming(true)}>
          Delete folder
        </Button>
      </div>
      <ErrorLine>{error}</ErrorLine>
      {calls.length === 0 ? (
        <p className="folder-page__empty">Nothing here yet. Add a call from its page.</p>
      ) : (
        <WindowedList
          className="folder-page__calls"
          items={calls}
          itemKey={callKey}
          estimate={CALL_ROW_HEIGHT}
          renderItem={(call) => (
            <button
              type="button"
              className="folder-page__call"
              onClick={() => navigation.open({ kind: 'meeting', meeting: { kind: 'call', id: call.id } })}
            >
              {call.title}
            </button>
          )}
        />
      )}
      <FolderChat folderID={folder.id} name={folder.name} empty={calls.length === 0} />
      {renaming && (
        <FolderNameDialog
          initial={folder.name}
          action="Rename"
          onSubmit={(name) => void folders.update({ ...folder, name })}
          onClose={() => setRenaming(false)}
        />
      )}
      {confirming && (
        <Dialog
          title="Delete folder"
          onClose={() => setConfirming(false)}
          footer={
            <>
              <Button onClick={() => setConfirming(false)}>Cancel</Button>
              <Button variant="danger" onClick={() => void remove()}>
                Delete folder
              </Button>
            </>
          }
        >
          <p>{`Delete ${folder.name}? The calls stay in your notes.`}</p>
        </Dialog>
      )}
    </PageFrame>
  );
}

/** A folder's page: its calls and its name, icon and colour; "This folder was deleted." once it is gone. */
export function FolderPage({ id }: { id: string }) {
  const { navigation, library } = useApp();
  const folders = useStore(useFolders());
  useStore(library);
  const folder = folders.folder(id);
  return (
    <div className="folder-page">
      <div className="folder-page__toolbar">
        <Button variant="ghost" icon="chevronLeft" onClick={() => navigation.back()}>
          Back
        </Button>
      </div>
      {folder ? (
        <FolderView folder={folder} />
      ) : (
        folders.loaded && (
          <PageFrame title="Folder">
            <p className="folder-page__empty">This folder was deleted.</p>
          </PageFrame>
        )
      )}
    </div>
  );
}
