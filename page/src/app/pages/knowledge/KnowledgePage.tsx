import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../../foundation/errorText';
import { useStore } from '../../../foundation/hooks';
import { isEnterKey, isEscapeKey } from '../../../foundation/keys';
import { Button, Card, ErrorLine, PageFrame, TextArea, TextField } from '../../../foundation/ui';
import { packDir, packFilePath } from '../../../library/record';
import { isPackTextFile } from '../../../library/knowledge';
import { cleanPackNameInput } from '../../../library/lists';
import { useApp } from '../../appReact';
import { CardsEditor } from './CardsEditor';
import { QuickPrompts } from './QuickPrompts';

type Opened = { kind: 'file'; name: string } | { kind: 'cards' };

/** The file to open first when a pack's list arrives. */
export function firstOpened(
  files: readonly string[],
  wanted: { focusFile?: string; focusCards: boolean; previous?: string },
): Opened {
  if (wanted.focusFile !== undefined && files.includes(wanted.focusFile))
    return { kind: 'file', name: wanted.focusFile };
  if (wanted.focusCards) return { kind: 'cards' };
  if (wanted.previous !== undefined && files.includes(wanted.previous)) return { kind: 'file', name: wanted.previous };
  if (files.includes('product.md')) return { kind: 'file', name: 'product.md' };
  const first = files[0];
  return first === undefined ? { kind: 'cards' } : { kind: 'file', name: first };
}

function NewPack({ onMade }: { onMade: (name: string) => void }) {
  const { knowledge } = useApp();
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState('');
  const [error, setError] = useState<string>();
  const button = useRef<HTMLButtonElement>(null);
  // Enter and Escape leave the field from the keyboard: focus goes back to "New pack" rather than to nowhere.
  const refocus = useRef(false);
  useEffect(() => {
    if (editing || !refocus.current) return;
    refocus.current = false;
    button.current?.focus();
  }, [editing]);
  const leave = () => {
    refocus.current = true;
    setEditing(false);
  };
  const make = async () => {
    const pack = name.trim();
    if (pack === '') return;
    try {
      await knowledge.createPack(pack);
      await knowledge.reload();
      leave();
      setName('');
      onMade(pack);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  if (!editing) {
    return (
      <Button
        ref={button}
        variant="ghost"
        icon="plus"
        onClick={() => {
          setError(undefined);
          setEditing(true);
        }}
      >
        New pack
      </Button>
    );
  }
  return (
    <>
      <TextField
        autoFocus
        width={200}
        aria-label="Pack name, then Enter"
        placeholder="Pack name, then Enter"
        value={name}
        onChange={(text) => setName(cleanPackNameInput(text))}
        onBlur={() => setEditing(false)}
        onKeyDown={(event) => {
          // The key is taken here: its press must not also reach "New pack" once focus is back on it.
          if (isEnterKey(event)) {
            event.preventDefault();
            void make();
          }
          if (isEscapeKey(event)) {
            event.preventDefault();
            leave();
          }
        }}
      />
      <ErrorLine>{error}</ErrorLine>
    </>
  );
}

function FileEditor() {
  const { fileEditor } = useApp();
  useStore(fileEditor);
  const state = fileEditor.loading
    ? 'Loading file…'
    : fileEditor.saving
      ? 'Saving…'
      : fileEditor.saved
        ? 'Saved'
        : fileEditor.current
          ? 'Unsaved changes'
          : '';
  return (
    <div className="file-editor">
      <TextArea
        className="file-editor__text"
        aria-label={fileEditor.current?.file ?? 'File'}
        disabled={!fileEditor.ready}
        value={fileEditor.current?.text ?? ''}
        onChange={(text) => fileEditor.edit(text)}
        onKeyDown={(event) => {
          if ((event.ctrlKey || event.metaKey) && event.key === 's') {
            event.preventDefault();
            void fileEditor.save();
          }
        }}
      />
      <ErrorLine>{fileEditor.error}</ErrorLine>
      <div className="file-editor__foot">
        <span className="ui-faint" role="status">
          {state}
        </span>
        <Button
          variant="primary"
          disabled={fileEditor.saved || fileEditor.saving || !fileEditor.ready}
          onClick={() => void fileEditor.save()}
        >
          {fileEditor.saving ? 'Saving…' : 'Save'}
        </Button>
      </div>
    </div>
  );
}

/** "Knowledge and prompts": the packs, their files and answer cards, and the quick prompts. */
export function KnowledgePage({ focus }: { focus?: { pack: string; file: string } }) {
  const { knowledge, fileEditor, appInfo, adapter } = useApp();
  useStore(knowledge);
  const [files, setFiles] = useState<string[]>();
  const [opened, setOpened] = useState<Opened>();
  const [listError, setListError] = useState<string>();
  const focusFile = useRef(focus);

  useEffect(() => {
    void knowledge.reload().then(() => {
      if (focusFile.current && knowledge.packNames.includes(focusFile.current.pack)) {
        knowledge.selectPack(focusFile.current.pack);
      }
    });
  }, [knowledge]);

  const pack = knowledge.packName;
  useEffect(() => {
    if (pack === undefined) return;
    let current = true;
    setFiles(undefined);
    setListError(undefined);
    adapter
      .listDir(packDir(pack))
      .then((entries) => {
        if (!current) return;
        const names = entries
          .filter((entry) => !entry.isDir && isPackTextFile(entry.name))
          .map((entry) => entry.name)
          .sort();
        const wanted = focusFile.current?.pack === pack ? focusFile.current.file : undefined;
        const previous = fileEditor.selected?.startsWith(`${packDir(pack)}/`)
          ? fileEditor.selected.slice(packDir(pack).length + 1)
          : undefined;
        const first = firstOpened(names, {
          focusFile: wanted,
          focusCards: knowledge.focusCards && knowledge.editingPack === pack,
          previous,
        });
        focusFile.current = undefined;
        knowledge.focusCards = false;
        setFiles(names);
        open(pack, first);
      })
      .catch((failure: unknown) => current && setListError(errorText(failure)));
    return () => {
      current = false;
    };
    // Only a newly selected pack is listed again.
  }, [pack]);

  const open = (name: string, next: Opened) => {
    setOpened(next);
    if (next.kind === 'cards') {
      fileEditor.close();
      if (knowledge.editingPack !== name || !knowledge.cardsReady) void knowledge.openCards(name);
    } else {
      if (fileEditor.selected !== packFilePath(name, next.name)) void fileEditor.open(name, next.name);
      // The cards are read too, so the list can mark the suggested ones.
      if (knowledge.editingPack !== name) void knowledge.openCards(name);
    }
  };

  const suggested = knowledge.editingPack === pack ? knowledge.suggestedCards.length : 0;
  return (
    <PageFrame title="Knowledge and prompts">
      <p className="ui-secondary">
        {`norvu answers from general knowledge, and takes facts about you and your company only from your pack. Files live in ${appInfo.folderText('knowledge')}.`}
      </p>
      <div className="packs">
        {knowledge.packNames.map((name) => (
          <button
            key={name}
            type="button"
            className="pack-chip"
            aria-pressed={name === pack}
            onClick={() => knowledge.selectPack(name)}
          >
            {name}
          </button>
        ))}
        <NewPack onMade={(name) => knowledge.selectPack(name)} />
      </div>
      {pack !== undefined && (
        <Card className="pack-card">
          <nav className="pack-files" aria-label={`Files of ${pack}`}>
            {(files ?? []).map((name) => (
              <button
                key={name}
                type="button"
                className="pack-file"
                aria-current={opened?.kind === 'file' && opened.name === name ? 'page' : undefined}
                onClick={() => open(pack, { kind: 'file', name })}
              >
                {name}
              </button>
            ))}
            <button
              type="button"
              className="pack-file"
              aria-current={opened?.kind === 'cards' ? 'page' : undefined}
              onClick={() => open(pack, { kind: 'cards' })}
            >
              Answer cards
              {suggested > 0 && (
                <span
                  className="pack-file__dot"
                  title={`${suggested} suggested from your calls`}
                  aria-label={`${suggested} suggested from your calls`}
                  role="img"
                />
              )}
            </button>
            <ErrorLine>{listError}</ErrorLine>
          </nav>
          <div className="pack-open">{opened?.kind === 'cards' ? <CardsEditor /> : opened && <FileEditor />}</div>
        </Card>
      )}
      <QuickPrompts />
    </PageFrame>
  );
}
