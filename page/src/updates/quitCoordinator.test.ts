import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushAllEdits } from './saving';
import { fakeSavers, quitFixture } from './testing';

const tooLong =
  'Could not save your edits: Saving took too long. Quit anyway to lose them, or keep norvu open and try again.';
const never = () => new Promise<void>(() => undefined);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('QuitCoordinator.requestQuit', () => {
  it('during a recording: finishes it, flushes every edit, then quits, busy all along', async () => {
    const { coordinator, recording, busy, block } = quitFixture();
    recording.isListening = true;
    const busyWhile: boolean[] = [];
    recording.finish.mockImplementationOnce(async () => {
      busyWhile.push(busy.active);
      recording.log.push('finish');
      recording.isListening = false;
    });
    await coordinator.requestQuit();
    expect(recording.log).toEqual(['finish', 'drafts', 'cards', 'calls', 'sessions', 'quit']);
    expect([busyWhile, busy.active, coordinator.quitting, block.error]).toEqual([[true], false, false, undefined]);
  });

  it('a call that cannot be saved: no quit, the block and the main window; a second quit runs again', async () => {
    const { coordinator, recording, adapter, block, busy } = quitFixture();
    recording.isListening = true;
    recording.saves = false;
    await coordinator.requestQuit();
    expect(recording.log).toEqual(['finish', 'save']);
    expect([block.blockedByCall, block.error, busy.active]).toEqual([true, undefined, false]);
    expect(adapter.showMain).toHaveBeenCalledOnce();
    expect(adapter.quit).not.toHaveBeenCalled();

    recording.saves = true;
    await coordinator.requestQuit();
    expect(recording.log.slice(2)).toEqual(['save', 'drafts', 'cards', 'calls', 'sessions', 'quit']);
    expect(block.blockedByCall).toBe(false);
  });

  it('a flush that never settles: after 15 s the banner says so and the program stays', async () => {
    const { coordinator, savers, adapter, block, busy } = quitFixture();
    savers.calls.flushEdits.mockImplementation(never);
    const quitting = coordinator.requestQuit();
    await vi.advanceTimersByTimeAsync(14_999);
    expect([block.error, busy.active]).toEqual([undefined, true]);
    await vi.advanceTimersByTimeAsync(1);
    await quitting;
    expect(block.error).toBe(tooLong);
    expect([adapter.quit.mock.calls.length, adapter.showMain.mock.calls.length, busy.active]).toEqual([0, 1, false]);
  });

  it('a failed flush is named in the banner', async () => {
    const { coordinator, savers, block } = quitFixture();
    savers.calls.flushEdits.mockRejectedValue(
      new Error('Some call edits could not be saved. Retry saving before exiting.'),
    );
    await coordinator.requestQuit();
    expect(block.error).toBe(
      'Could not save your edits: Some call edits could not be saved. Retry saving before exiting. Quit anyway to lose them, or keep norvu open and try again.',
    );
  });

  it('Quit anyway ends the program at once, while the saves still run', async () => {
    const { coordinator, savers, adapter, block } = quitFixture();
    savers.drafts.flush.mockImplementation(never);
    void coordinator.requestQuit();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(block.error).toBe(tooLong);
    await coordinator.quitAnyway();
    expect([adapter.quit.mock.calls.length, block.error, block.blockedByCall]).toEqual([1, undefined, false]);
  });

  it('two quick quits run one sequence; a quit during an install is ignored', async () => {
    const { coordinator, savers, adapter, busy } = quitFixture();
    await Promise.all([coordinator.requestQuit(), coordinator.requestQuit()]);
    expect([savers.drafts.flush.mock.calls.length, adapter.quit.mock.calls.length]).toEqual([1, 1]);

    busy.set(true);
    await coordinator.requestQuit();
    expect(adapter.quit).toHaveBeenCalledOnce();
  });

  it('a recording only starting is not waited for, but one that went live meanwhile is saved before quitting', async () => {
    const { coordinator, recording, savers } = quitFixture();
    recording.isStarting = true;
    savers.cards.flush.mockImplementation(async () => {
      recording.log.push('cards');
      recording.isStarting = false;
      recording.isListening = true;
    });
    await coordinator.requestQuit();
    expect(recording.log).toEqual(['drafts', 'cards', 'calls', 'sessions', 'finish', 'save', 'quit']);
  });

  it('a recording that went live meanwhile and cannot be saved blocks the quit', async () => {
    const { coordinator, recording, savers, block, adapter } = quitFixture();
    recording.isStarting = true;
    recording.saves = false;
    savers.drafts.flush.mockImplementation(async () => {
      recording.isStarting = false;
      recording.isListening = true;
    });
    await coordinator.requestQuit();
    expect([block.blockedByCall, adapter.quit.mock.calls.length]).toEqual([true, 0]);
  });
});

describe('QuitCoordinator.installUpdate', () => {
  it.each([
    ['listening', { isListening: true }],
    ['starting', { isStarting: true }],
    ['holding an unsaved call', { hasUnsavedCall: true }],
  ])('refuses while %s, saving and installing nothing', async (_name, state) => {
    const { coordinator, recording, savers, adapter, busy } = quitFixture();
    Object.assign(recording, state);
    await expect(coordinator.installUpdate('d')).rejects.toThrow('finish the recording and save the call first.');
    expect([savers.drafts.flush.mock.calls.length, adapter.installUpdate.mock.calls.length, busy.active]).toEqual([
      0,
      0,
      false,
    ]);
  });

  it('edits that cannot be saved in 15 s stop the install', async () => {
    const { coordinator, savers, adapter } = quitFixture();
    savers.sessions.flush.mockImplementation(never);
    const installing = expect(coordinator.installUpdate('d')).rejects.toThrow(
      "your edits couldn't be saved, so it wasn't installed. Saving took too long.",
    );
    await vi.advanceTimersByTimeAsync(15_000);
    await installing;
    expect(adapter.installUpdate).not.toHaveBeenCalled();
  });

  it('installs after the flush, busy meanwhile; a failed install leaves the window usable', async () => {
    const { coordinator, adapter, busy, block } = quitFixture();
    adapter.installUpdate.mockImplementation(async () => {
      expect(busy.active).toBe(true);
      throw 'The signature verification failed';
    });
    await expect(coordinator.installUpdate('d')).rejects.toBe('The signature verification failed');
    expect(adapter.installUpdate.mock.calls).toEqual([['d']]);
    expect([busy.active, block.error]).toEqual([false, undefined]);
  });
});

describe('flushAllEdits', () => {
  it('starts all four at once, waits for every one, and fails with the first failure in order', async () => {
    const log: string[] = [];
    const savers = fakeSavers(log);
    const started: string[] = [];
    const later = (name: string, ms: number, fail: boolean) => async () => {
      started.push(name);
      await new Promise((resolve) => setTimeout(resolve, ms));
      log.push(name);
      if (fail) throw new Error(`${name} failed`);
    };
    savers.drafts.flush.mockImplementation(later('drafts', 30, false));
    savers.cards.flush.mockImplementation(later('cards', 20, true));
    savers.calls.flushEdits.mockImplementation(later('calls', 10, true));
    savers.sessions.flush.mockImplementation(later('sessions', 40, false));
    const flushing = expect(flushAllEdits(savers)).rejects.toThrow('cards failed');
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(40);
    await flushing;
    expect(log).toEqual(['calls', 'cards', 'drafts', 'sessions']);
  });
});
