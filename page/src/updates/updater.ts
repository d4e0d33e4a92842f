// What the main window knows about updates: the version a check found, the package downloaded for it,
// and one line for the user about the last check or install they asked for.
import type { Adapter } from '../foundation/adapterTypes';
import { errorText } from '../foundation/errorText';
import type { AvailableUpdate, PreparedUpdateInfo } from '../foundation/records';
import { ObservableStore } from '../foundation/store';

export const updateTexts = {
  upToDate: 'norvu is up to date.',
  checkFailed: "Couldn't check for updates: ",
  installFailed: "Couldn't install the update: ",
  downloadGone: 'The downloaded update is no longer available. Try again.',
} as const;

/** What install_update answers when the prepared package it was given is gone. */
export const DOWNLOAD_UNAVAILABLE = 'update_download_unavailable';

export interface UpdaterDeps {
  adapter: Pick<Adapter, 'checkForUpdate' | 'downloadUpdate'>;
  /** Saves the user's work and installs; ends the program when it succeeds. */
  installUpdate(downloadId: string): Promise<void>;
}

export class Updater extends ObservableStore {
  available: AvailableUpdate | undefined;
  checking = false;
  installing = false;
  prepared: PreparedUpdateInfo | undefined;
  message: string | undefined;

  constructor(private readonly deps: UpdaterDeps) {
    super();
  }

  /** A quiet check (at start-up) never speaks: not when nothing is found, not when it fails. */
  async check(quiet = false): Promise<void> {
    if (this.checking || this.installing) return;
    this.checking = true;
    if (!quiet) this.message = undefined;
    this.changed();
    try {
      this.available = await this.deps.adapter.checkForUpdate();
      if (!quiet) this.message = this.available ? undefined : updateTexts.upToDate;
    } catch (error) {
      if (!quiet) this.message = updateTexts.checkFailed + errorText(error);
    } finally {
      this.checking = false;
      this.changed();
    }
  }

  /** Downloads unless the package for this version is already here, then hands it to the install. */
  async install(): Promise<void> {
    const available = this.available;
    if (!available || this.installing) return;
    this.installing = true;
    this.message = undefined;
    this.changed();
    try {
      if (this.prepared?.version !== available.version) this.prepared = await this.deps.adapter.downloadUpdate();
      await this.deps.installUpdate(this.prepared.id);
    } catch (error) {
      const text = errorText(error);
      if (text === DOWNLOAD_UNAVAILABLE) {
        this.prepared = undefined;
        this.message = updateTexts.downloadGone;
      } else {
        this.message = updateTexts.installFailed + text;
      }
    } finally {
      this.installing = false;
      this.changed();
    }
  }
}
