import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useStore } from '../foundation/hooks';
import { Icon, Overlay } from '../foundation/ui';
import { useApp } from './appReact';
import { paletteEntries, paletteNote, type PaletteSources } from './paletteEntries';

type Knowledge = PaletteSources['knowledge'];

/** Ctrl+K: one box to find people, companies, folders, meetings, knowledge and pages. */
export function SearchPalette({ onClose }: { onClose: () => void }) {
  const { navigation, knowledge, library, search: finders } = useApp();
  // While the calls are first read, what is found is found among those read so far, and the palette says so.
  useStore(library);
  const reading = library.readSoFar;
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const [packs, setPacks] = useState<Knowledge>([]);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();

  // Quick find learns calls listed since it last did while the first words are typed.
  useEffect(() => finders.prepare(), [finders]);
  // A keystroke reads the calls not learnt yet for a moment only: what is found later comes in as it is.
  const [foundLater, setFoundLater] = useState(0);
  const [readLater, setReadLater] = useState(0);
  useEffect(() => finders.subscribe?.((found) => (found ? setFoundLater : setReadLater)((n) => n + 1)), [finders]);

  // Every pack is read once when the palette opens.
  useEffect(() => {
    let live = true;
    void Promise.all(
      knowledge.packNames.map(async (name) => {
        const pack = await knowledge.loadPack(name);
        return { pack: name, files: pack.files };
      }),
    ).then(
      (loaded) => live && setPacks(loaded),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [knowledge]);

  const entries = useMemo(
    () =>
      paletteEntries(query, {
        newNote: () => navigation.newNote(),
        peopleAndCompanies: finders.peopleAndCompanies,
        meetings: finders.meetings,
        folders: finders.folders(),
        knowledge: packs,
        open: (page) => navigation.open(page),
        setQuery: (text) => changeQuery(text),
      }),
    // `foundLater` asks the finders again.
    [query, packs, finders, navigation, foundLater],
  );
  // How far the search that answered the meetings has read: while it only reads on, the meetings stay, and
  // only this is asked again (asking every finder again, the people's among them, held the page up).
  const found = useMemo(() => finders.searched?.(query), [finders, query, entries, readLater]);

  // Entries that come in for the same query (matches found later, packs read, calls listed meanwhile) may
  // move the chosen one: the choice follows its entry, so Enter runs what the user chose.
  const shown = useRef({ query, entries });
  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = { query, entries };
    if (before.query !== query || before.entries === entries) return;
    const chosen = before.entries[selected]?.title;
    if (chosen === undefined || entries[selected]?.title === chosen) return;
    const at = entries.findIndex((entry) => entry.title === chosen);
    if (at >= 0) setSelected(at);
  }, [query, entries, selected]);

  const note = paletteNote(query, entries.length, found, reading);

  function changeQuery(text: string) {
    setQuery(text);
    setSelected(0);
  }

  const run = (index: number) => {
    const entry = entries[index];
    if (!entry) return;
    if (!entry.keepsOpen) onClose();
    entry.run();
    input.current?.focus();
  };

  const move = (step: number) => {
    if (entries.length === 0) return;
    setSelected((current) => (current + step + entries.length) % entries.length);
  };

  const optionId = (index: number) => `${listId}-${index}`;

  return (
    <Overlay onClose={onClose} label="Search" placement="top" initialFocus={input} className="palette ui-pop">
      <div className="palette__field ui-field-frame">
        <Icon name="search" />
        <input
          ref={input}
          className="palette__input"
          role="combobox"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={entries.length > 0 ? optionId(selected) : undefined}
          aria-label="Search"
          placeholder="Search people, folders, companies, meetings, or knowledge"
          value={query}
          spellCheck={false}
          onChange={(event) => changeQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'ArrowDown') {
              event.preventDefault();
              move(1);
            } else if (event.key === 'ArrowUp') {
              event.preventDefault();
              move(-1);
            } else if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
              event.preventDefault();
              run(selected);
            }
          }}
        />
      </div>
      <div className="palette__results">
        {note.status !== undefined && (
          <p className="palette__reading ui-secondary" role="status">
            {note.status}
          </p>
        )}
        {entries.length === 0 ? (
          note.empty !== undefined && <p className="palette__empty">{note.empty}</p>
        ) : (
          <ul className="palette__list" role="listbox" id={listId} aria-label="Results">
            {entries.map((entry, index) => (
              <li
                key={`${index}-${entry.title}`}
                id={optionId(index)}
                role="option"
                aria-selected={index === selected}
                className="palette__option"
                onMouseMove={() => setSelected(index)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => run(index)}
              >
                {entry.title}
              </li>
            ))}
          </ul>
        )}
      </div>
    </Overlay>
  );
}
