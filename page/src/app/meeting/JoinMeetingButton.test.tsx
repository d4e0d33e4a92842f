import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import { JoinMeetingButton } from './JoinMeetingButton';

function renderJoin(meetingURL: string | undefined, openURL: (url: string) => Promise<void>) {
  const context = fakeContext();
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
  it('names the service and opens the stored link', async () => {
    const opened = renderJoin('https://meet.google.com/abc-defg-hij', async () => undefined);
    await act(async () => fireEvent.click(screen.getByText('Join Google Meet')));
    expect(opened).toHaveBeenCalledWith('https://meet.google.com/abc-defg-hij');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'norvu://auth?token=x', undefined])(
    'shows no button for %j',
    (link) => {
      renderJoin(link, async () => undefined);
      expect(screen.queryByText(/^Join/)).toBeNull();
    },
  );

  it('shows the refusal of the opener', async () => {
    renderJoin('http://intranet.example/meeting', () =>
      Promise.reject('Not allowed to open http://intranet.example/meeting'),
    );
    await act(async () => fireEvent.click(screen.getByText('Join meeting')));
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't open the meeting link: Not allowed to open http://intranet.example/meeting",
    );
  });
});
