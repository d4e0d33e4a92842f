import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { quitFixture } from './testing';
import { UpdateBanner, UpdatesSection } from './UpdateViews';

afterEach(cleanup);

describe('update views', () => {
  it('an install refused from the sidebar is told under its button and in Settings', async () => {
    const { adapter, updater, recording } = quitFixture();
    adapter.checkForUpdate.mockResolvedValue({ version: '2.0.0', notes: 'Faster suggestions.' });
    render(
      <>
        <UpdateBanner updater={updater} />
        <UpdatesSection updater={updater} versionLabel="0.1.0" />
      </>,
    );
    expect(screen.queryByText('norvu 2.0.0 is ready.')).toBeNull();
    await updater.check(true);
    expect(await screen.findByText('norvu 2.0.0 is ready.')).toBeTruthy();
    expect(screen.getByText('Faster suggestions.')).toBeTruthy();
    recording.isListening = true;
    fireEvent.click(screen.getAllByRole('button', { name: 'Install and restart' })[0]!);
    const refusal = "Couldn't install the update: finish the recording and save the call first.";
    const alerts = await screen.findAllByRole('alert');
    expect(alerts.map((alert) => alert.textContent)).toEqual([refusal, refusal]);
  });

  it('without an update: the running version, "Check now", and "norvu is up to date." after it', async () => {
    const { updater } = quitFixture();
    render(<UpdatesSection updater={updater} versionLabel="dev" />);
    expect(screen.getByText('You have norvu dev. norvu also checks quietly when it starts.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check now' }));
    expect((await screen.findByRole('status')).textContent).toBe('norvu is up to date.');
  });
});
