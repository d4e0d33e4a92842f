import { ObservableStore } from '../foundation/store';

/** Why the last quit did not happen: an unsaved call, or saving that failed (the banner's text). */
export class QuitBlock extends ObservableStore {
  blockedByCall = false;
  error: string | undefined;

  set(blockedByCall: boolean, error?: string): void {
    this.blockedByCall = blockedByCall;
    this.error = error;
    this.changed();
  }
}
