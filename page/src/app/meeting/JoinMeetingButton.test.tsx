import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OpenUrlOptions } from '../../foundation/adapterTypes';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import joinLinks from '../../../../tests/fixtures/meeting_links.json';
import { JoinMeetingButton } from './JoinMeetingButton';

function renderJoin(
  meetingURL: string | undefined,
  openURL: (url: string, options?: OpenUrlOptions) => Promise<void>,
  context = fakeContext(),
) {
  context.adapter.openURL = vi.fn(openURL);
  render(
    <AppProvider context={context}>
      <JoinMeetingButton meetingURL={meetingURL} />
    </AppProvider>,
  );
  return context.adapter.openURL;
}

afterEach(cleanup);

describe('JoinMeetingButton', () => {
  it('names the service and opens the stored link as a calendar link', async () => {
    const opened = renderJoin('https://meet.google.com/abc-defg-hij', async () => undefined);
    await act(async () => fireEvent.click(screen.getByText('Join Google Meet')));
    expect(opened).toHaveBeenCalledWith('https://meet.google.com/abc-defg-hij', { calendarLink: true });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  // The same table the native opener is tested with.
  it.each([...joinLinks.refused, undefined])('shows no button for %j', (link) => {
    renderJoin(link, async () => undefined);
    expect(screen.queryByText(/^Join/)).toBeNull();
  });

  it('takes the button away for a name the hosts file gives this machine, once native code tells it', () => {
    const context = fakeContext();
    renderJoin('https://meet.corp.example/room', async () => undefined, context);
    expect(screen.queryByText('Join meeting')).not.toBeNull();
    const config = { version: 'dev', serverUrl: null, dataDir: '', homeDir: '', machineNames: ['meet.corp.example'] };
    act(() => context.appInfo.take(config));
    expect(screen.queryByText(/^Join/)).toBeNull();
  });

  it('shows the refusal of the opener', async () => {
    renderJoin('https://intranet.example/meeting', () =>
      Promise.reject('Not allowed to open https://intranet.example/meeting'),
    );
    await act(async () => fireEvent.click(screen.getByText('Join meeting')));
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't open the meeting link: Not allowed to open https://intranet.example/meeting",
    );
  });
});
