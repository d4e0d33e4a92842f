// The one pack file open on the knowledge page.
import { errorText } from '../../foundation/errorText';
import { ObservableStore } from '../../foundation/store';
import { packFilePath } from '../record';
import { checkPackFile, type KnowledgeFiles } from '../lists';

export interface OpenPackFile {
  pack: string;
  file: string;
  /** Being edited. */
  text: string;
  /** Last read or saved. */
  saved: string;
  error?: string;
}

export interface PackFileSaver {
  saveFile(pack: string, file: string, text: string): Promise<void>;
}

export class KnowledgeFileEditor extends ObservableStore {
  selected: string | undefined;
  /**
   * Absent while loading, and also after a failed read: with no text from the file there is
   * nothing to edit, and saving an empty text would wipe out what the file really holds.
   */
  current: OpenPackFile | undefined;
  loading = false;
  readError: string | undefined;
  private readonly saves = new Map<string, Promise<boolean>>();
  private openRevision = 0;

  constructor(
    private readonly files: Pick<KnowledgeFiles, 'readText'>,
    private readonly saver: PackFileSaver,
  ) {
    super();
  }

  get ready(): boolean {
    return !this.loading && this.current !== undefined;
  }

  get saved(): boolean {
    return this.current !== undefined && this.current.text === this.current.saved && this.current.error === undefined;
  }

  get saving(): boolean {
    return this.selected !== undefined && this.saves.has(this.selected);
  }

  get error(): string | undefined {
    return this.current?.error ?? this.readError;
  }

  async open(pack: string, file: string): Promise<void> {
    const revision = ++this.openRevision;
    const path = packFilePath(pack, file);
    this.selected = path;
    this.current = undefined;
    this.readError = undefined;
    this.loading = true;
    this.changed();
    let text: string;
    try {
      checkPackFile(pack, file);
      text = (await this.files.readText(path)) ?? '';
    } catch (error) {
      if (revision !== this.openRevision) return;
      this.readError = `Could not read ${pack}/${file}: ${errorText(error)}`;
      this.loading = false;
      this.changed();
      return;
    }
    if (revision !== this.openRevision) return;
    this.current = { pack, file, text, saved: text };
    this.loading = false;
    this.changed();
  }

  edit(text: string): void {
    if (!this.ready || !this.current) return;
    this.current = { ...this.current, text };
    this.changed();
  }

  /** Answers whether the text was written; a save of the same path already running is returned. */
  save(): Promise<boolean> {
    const path = this.selected;
    const open = this.current;
    if (!this.ready || path === undefined || !open) return Promise.resolve(false);
    const running = this.saves.get(path);
    if (running) return running;
    const { pack, file, text } = open;
    const run = this.saver.saveFile(pack, file, text).then(
      () => {
        if (this.selected === path && this.current) this.current = { ...this.current, saved: text, error: undefined };
        return true;
      },
      (error: unknown) => {
        if (this.selected === path && this.current) {
          this.current = { ...this.current, error: `Could not save ${pack}/${file}: ${errorText(error)}` };
        }
        return false;
      },
    );
    this.saves.set(path, run);
    this.changed();
    void run.then(() => {
      this.saves.delete(path);
      this.changed();
    });
    return run;
  }

  close(): void {
    this.openRevision += 1;
    this.selected = undefined;
    this.current = undefined;
    this.loading = false;
    this.readError = undefined;
    this.changed();
  }
}
