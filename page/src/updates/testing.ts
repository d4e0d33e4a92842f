// Fakes for the update and quit tests: an adapter whose update commands a test scripts, a recording
// whose state it sets, and savers it can hold or fail.
import { vi, type Mock } from 'vitest';
import type { AvailableUpdate, PreparedUpdateInfo } from '../foundation/records';
import { BusyState } from '../foundation/store';
import { QuitBlock } from './quitBlock';
import { QuitCoordinator, type RecordingToFinish } from './quitCoordinator';
import type { EditSavers } from './saving';
import { Updater } from './updater';

export function fakeUpdateAdapter() {
  return {
    checkForUpdate: vi.fn(async (): Promise<AvailableUpdate | undefined> => undefined),
    downloadUpdate: vi.fn(async (): Promise<PreparedUpdateInfo> => ({
      id: 'download-1',
      version: '2.0.0',
      notes: 'Faster suggestions.',
    })),
    installUpdate: vi.fn(async (_id: string): Promise<void> => undefined),
    quit: vi.fn(async () => undefined),
    showMain: vi.fn(async () => undefined),
  };
}

/** A recording; finish() and retrySave() save unless `saves` is false. */
export class FakeRecording implements RecordingToFinish {
  isListening = false;
  isStarting = false;
  hasUnsavedCall = false;
  saves = true;
  readonly log: string[] = [];
  finish = vi.fn(async () => {
    this.log.push('finish');
    if (this.isListening) {
      this.isListening = false;
      this.hasUnsavedCall = true;
    }
    await this.retrySave();
  });
  retrySave = vi.fn(async () => {
    this.log.push('save');
    if (this.saves) this.hasUnsavedCall = false;
  });
}

/** Four savers that resolve at once unless a test replaces one. */
type Flush = Mock<() => Promise<void>>;

export function fakeSavers(log: string[]): EditSavers & {
  drafts: { flush: Flush };
  cards: { flush: Flush };
  calls: { flushEdits: Flush };
  sessions: { flush: Flush };
} {
  const flusher = (name: string): Flush =>
    vi.fn(async () => {
      log.push(name);
    });
  return {
    drafts: { flush: flusher('drafts') },
    cards: { flush: flusher('cards') },
    calls: { flushEdits: flusher('calls') },
    sessions: { flush: flusher('sessions') },
  };
}

export function quitFixture() {
  const adapter = fakeUpdateAdapter();
  const recording = new FakeRecording();
  const savers = fakeSavers(recording.log);
  adapter.quit.mockImplementation(async () => {
    recording.log.push('quit');
  });
  const busy = new BusyState();
  const block = new QuitBlock();
  const coordinator = new QuitCoordinator({ adapter, busy, block, recording, savers });
  const updater = new Updater({ adapter, installUpdate: (id) => coordinator.installUpdate(id) });
  return { adapter, recording, savers, busy, block, coordinator, updater };
}
