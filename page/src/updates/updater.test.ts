import { describe, expect, it } from 'vitest';
import { quitFixture } from './testing';

const found = { version: '2.0.0', notes: 'Faster suggestions.' };

describe('Updater.check', () => {
  it.each([
    { quiet: false, answer: undefined, message: 'norvu is up to date.' },
    { quiet: true, answer: undefined, message: undefined },
    { quiet: false, answer: found, message: undefined },
    {
      quiet: false,
      error: "Updates aren't set up in this build.",
      message: "Couldn't check for updates: Updates aren't set up in this build.",
    },
    { quiet: true, error: 'network down', message: undefined },
  ])('quiet $quiet, answer $answer, error $error: message $message', async ({ quiet, answer, error, message }) => {
    const { adapter, updater } = quitFixture();
    if (error) adapter.checkForUpdate.mockRejectedValue(error);
    else adapter.checkForUpdate.mockResolvedValue(answer);
    updater.message = 'earlier';
    await updater.check(quiet);
    expect(updater.message).toBe(quiet ? 'earlier' : message);
    expect(updater.checking).toBe(false);
  });

  it('a quiet check that finds nothing removes the banner; one that fails keeps it', async () => {
    const { adapter, updater } = quitFixture();
    adapter.checkForUpdate.mockResolvedValue(found);
    await updater.check(true);
    adapter.checkForUpdate.mockRejectedValue('offline');
    await updater.check(true);
    expect(updater.available).toEqual(found);
    adapter.checkForUpdate.mockResolvedValue(undefined);
    await updater.check(true);
    expect(updater.available).toBeUndefined();
  });

  it('runs one check at a time, and none during an install', async () => {
    const { adapter, updater } = quitFixture();
    adapter.checkForUpdate.mockResolvedValue(found);
    await Promise.all([updater.check(), updater.check(true)]);
    expect(adapter.checkForUpdate).toHaveBeenCalledOnce();
    adapter.installUpdate.mockReturnValue(new Promise(() => undefined));
    void updater.install();
    await updater.check();
    expect(adapter.checkForUpdate).toHaveBeenCalledOnce();
  });
});

describe('Updater.install', () => {
  async function withUpdate() {
    const fixture = quitFixture();
    fixture.adapter.checkForUpdate.mockResolvedValue(found);
    await fixture.updater.check();
    return fixture;
  }

  it('two quick clicks download and install once', async () => {
    const { adapter, updater } = await withUpdate();
    await Promise.all([updater.install(), updater.install()]);
    expect(adapter.downloadUpdate).toHaveBeenCalledOnce();
    expect(adapter.installUpdate.mock.calls).toEqual([['download-1']]);
  });

  it('refused during a recording, it keeps the download: the next click installs without downloading', async () => {
    const { adapter, updater, recording, busy } = await withUpdate();
    recording.isListening = true;
    await updater.install();
    expect(updater.message).toBe("Couldn't install the update: finish the recording and save the call first.");
    expect([adapter.installUpdate.mock.calls.length, busy.active, updater.installing]).toEqual([0, false, false]);
    recording.isListening = false;
    await updater.install();
    expect(adapter.downloadUpdate).toHaveBeenCalledOnce();
    expect(adapter.installUpdate.mock.calls).toEqual([['download-1']]);
    expect(updater.message).toBeUndefined();
  });

  it('"update_download_unavailable" drops the download, and the next click downloads afresh', async () => {
    const { adapter, updater } = await withUpdate();
    adapter.installUpdate.mockRejectedValueOnce('update_download_unavailable');
    await updater.install();
    expect(updater.message).toBe('The downloaded update is no longer available. Try again.');
    expect(updater.prepared).toBeUndefined();
    await updater.install();
    expect(adapter.downloadUpdate).toHaveBeenCalledTimes(2);
  });

  it('a failed download keeps the earlier one and says why', async () => {
    const { adapter, updater } = await withUpdate();
    adapter.downloadUpdate.mockRejectedValueOnce('norvu is already up to date.');
    await updater.install();
    expect(updater.message).toBe("Couldn't install the update: norvu is already up to date.");
    expect(adapter.installUpdate).not.toHaveBeenCalled();
  });

  it('a newer package than the one shown is installed; the view keeps the checked version', async () => {
    const { adapter, updater } = await withUpdate();
    adapter.downloadUpdate.mockResolvedValueOnce({ id: 'download-2', version: '2.1.0', notes: null });
    await updater.install();
    expect(adapter.installUpdate.mock.calls).toEqual([['download-2']]);
    expect(updater.available?.version).toBe('2.0.0');
  });
});
