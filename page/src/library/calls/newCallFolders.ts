// The folder a new call is saved in. A new call whose id already names another folder (another recording,
// another copy left unsaved) is given a distinct one, and every later save of that call lands in the same
// one, until the call is published and its id is free to be asked for again.
import { CALLS_DIR } from '../record';
import type { CallFiles } from './callFiles';

export class NewCallFolders {
  /** Folder chosen for each new call id asked for, so its later saves land in the same one. */
  private readonly claims = new Map<string, Promise<string>>();
  private readonly folders = new Map<string, string>();
  private readonly claimed = new Set<string>();

  /** `inUse` names the calls listed or being written, besides the folders on disk. */
  constructor(
    private readonly files: CallFiles,
    private readonly inUse: () => Iterable<string>,
  ) {}

  /** The folder a new call asked for under this id is saved in (the id itself if none was chosen). */
  folderOf(requested: string): string {
    return this.folders.get(requested) ?? requested;
  }

  claim(requested: string): Promise<string> {
    const known = this.claims.get(requested);
    if (known) return known;
    const claim = this.freeFolderFor(requested).then((id) => {
      this.folders.set(requested, id);
      return id;
    });
    this.claims.set(requested, claim);
    claim.catch(() => {
      if (this.claims.get(requested) === claim) this.claims.delete(requested);
    });
    return claim;
  }

  /**
   * The new call is saved, in the folder returned: a later one asking for the same id is given a folder of
   * its own rather than this one.
   */
  published(requested: string): string {
    const id = this.folderOf(requested);
    for (const [asked, folder] of this.folders) {
      if (folder !== id) continue;
      this.folders.delete(asked);
      this.claims.delete(asked);
    }
    return id;
  }

  private async freeFolderFor(requested: string): Promise<string> {
    // A listing that fails fails the save: a folder is never assumed to be free.
    const entries = await this.files.listDir(CALLS_DIR);
    const taken = new Set<string>([...entries.map((e) => e.name), ...this.inUse(), ...this.claimed]);
    let id = requested;
    for (let n = 2; taken.has(id); n += 1) id = `${requested}-${n}`;
    this.claimed.add(id);
    return id;
  }
}
