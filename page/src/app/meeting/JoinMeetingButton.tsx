import { useState } from 'react';
import { errorText } from '../../foundation/errorText';
import { useStore } from '../../foundation/hooks';
import { Button, ErrorLine } from '../../foundation/ui';
import { joinButtonText, openableMeetingLink } from '../../library/calendar';
import { useApp } from '../appReact';

/**
 * The meeting page's join button: "Join <service>" or "Join meeting". Only a link that may be opened
 * shows it (the invitation's sender chose the text), and a refusal to open it is shown, not dropped.
 */
export function JoinMeetingButton({ meetingURL }: { meetingURL: string | undefined }) {
  const { adapter, appInfo } = useApp();
  // This machine's names arrive with app_config at start: a page drawn before them is drawn again.
  const { machineNames } = useStore(appInfo);
  const [error, setError] = useState<string>();
  const link = openableMeetingLink(meetingURL, machineNames);
  if (link === undefined) return null;
  const join = async () => {
    setError(undefined);
    try {
      await adapter.openURL(link, { calendarLink: true });
    } catch (failure) {
      setError(`Couldn't open the meeting link: ${errorText(failure)}`);
    }
  };
  return (
    <>
      <Button icon="video" onClick={() => void join()}>
        {joinButtonText(link)}
      </Button>
      <ErrorLine>{error}</ErrorLine>
    </>
  );
}
