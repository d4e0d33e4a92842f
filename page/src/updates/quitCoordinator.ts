// Quit from the tray and installing an update both end the program: first the recording is finished
// and every pending edit put on disk, within a time limit; when that fails the program stays and the
// main window says why.
import type { Adapter } from '../foundation/adapterTypes';
import { errorText } from '../foundation/errorText';
import type { BusyState } from '../foundation/store';
import type { QuitBlock } from './quitBlock';
import { flushAllEdits, withSaveTimeout, type EditSavers } from './saving';

export const quitTexts = {
  saveFailed: (reason: string) =>
    `Could not save your edits: ${reason} Quit anyway to lose them, or keep norvu open and try again.`,
  // Both refusals are shown after "Couldn't install the update: ", hence the lower case.
  recording: 'finish the recording and save the call first.',
  editsUnsaved: (reason: string) => `your edits couldn't be saved, so it wasn't installed. ${reason}`,
  partlySaved: 'The partly saved call stays on disk',
} as const;

/** What the coordinator needs of the live-call controller. */
export interface RecordingToFinish {
  readonly isListening: boolean;
  readonly isStarting: boolean;
  readonly hasUnsavedCall: boolean;
  /** Stops the recording and saves the call; never rejects (a failed save leaves the call unsaved). */
  finish(): Promise<void>;
  /** Saves the unsaved call once more; never rejects. */
  retrySave(): Promise<void>;
}

export interface QuitDeps {
  adapter: Pick<Adapter, 'quit' | 'showMain' | 'installUpdate'>;
  busy: BusyState;
  block: QuitBlock;
  recording: RecordingToFinish;
  savers: EditSavers;
}

type Outcome = 'saved' | 'callUnsaved';

export class QuitCoordinator {
  quitting = false;

  constructor(private readonly deps: QuitDeps) {}

  /** The tray's Quit: ignored while a quit or an install runs. */
  async requestQuit(): Promise<void> {
    const { busy, block, adapter } = this.deps;
    if (this.quitting || busy.active) return;
    this.quitting = true;
    busy.set(true);
    block.set(false);
    try {
      let outcome: Outcome;
      try {
        outcome = await withSaveTimeout(() => this.saveEverything());
      } catch (error) {
        block.set(false, quitTexts.saveFailed(errorText(error)));
        await adapter.showMain().catch(() => undefined);
        return;
      }
      if (outcome === 'callUnsaved') {
        block.set(true);
        await adapter.showMain().catch(() => undefined);
        return;
      }
      await adapter.quit();
    } finally {
      busy.set(false);
      this.quitting = false;
    }
  }

  /** The banner's "Quit anyway": ends the program now, saving nothing more. */
  quitAnyway(): Promise<void> {
    this.deps.block.set(false);
    return this.deps.adapter.quit();
  }

  /** Saves the edits and installs the downloaded update; the program ends when it succeeds. */
  async installUpdate(downloadId: string): Promise<void> {
    const { busy, recording, savers, adapter } = this.deps;
    busy.set(true);
    try {
      if (recording.isListening || recording.isStarting || recording.hasUnsavedCall) {
        throw new Error(quitTexts.recording);
      }
      try {
        await withSaveTimeout(() => flushAllEdits(savers));
      } catch (error) {
        throw new Error(quitTexts.editsUnsaved(errorText(error)));
      }
      await adapter.installUpdate(downloadId);
    } finally {
      busy.set(false);
    }
  }

  private async saveEverything(): Promise<Outcome> {
    const { recording, savers } = this.deps;
    if (recording.isListening) await recording.finish();
    else if (recording.hasUnsavedCall) await recording.retrySave();
    if (recording.hasUnsavedCall) return 'callUnsaved';
    await flushAllEdits(savers);
    // A recording that was only starting when the quit began is not waited for; but once it has
    // gone live, ending the program would drop its call, so it is finished and saved first.
    if (recording.isListening) {
      await recording.finish();
      if (recording.hasUnsavedCall) return 'callUnsaved';
    }
    return 'saved';
  }
}
