import { clockText, elapsedClock } from '../../../foundation/dates';
import { useStore, useTick } from '../../../foundation/hooks';
import { Button, ErrorLine, IconButton, LevelBars } from '../../../foundation/ui';
import type { Meeting, MeetingState } from '../../navigator';
import { useApp } from '../../appReact';

export const STOP_LABEL = 'Stop and write the notes (Ctrl+Shift+L)';

/** The meeting's recording: its level, time and stop button while live, else how to start it. */
export function MeetingRecorder({
  meeting,
  state,
  transcriptShown,
  onToggleTranscript,
}: {
  meeting: Meeting;
  state: MeetingState;
  transcriptShown: boolean;
  onToggleTranscript: () => void;
}) {
  const { live, navigation } = useApp();
  useStore(live);
  useTick(1_000);
  const now = Date.now();
  switch (state.kind) {
    case 'saved':
      return null;
    case 'live': {
      const status = live.status;
      const listening = status.kind === 'listening';
      const clock =
        status.kind === 'preparing' ? `${status.step}…` : listening ? elapsedClock((now - status.since) / 1000) : '';
      return (
        <>
          <div className="recorder">
            <LevelBars active={listening} />
            <span className="recorder__clock">{clock}</span>
            <span className="page-toolbar__spacer" />
            <Button variant="ghost" onClick={onToggleTranscript}>
              {transcriptShown ? 'Hide the transcript' : 'Show the transcript'}
            </Button>
            <IconButton icon="stop" label={STOP_LABEL} disabled={!listening} onClick={() => void live.stop()} />
          </div>
          <ErrorLine>{live.copyError}</ErrorLine>
        </>
      );
    }
    case 'upcoming': {
      if (navigation.recording) {
        return (
          <div className="recorder">
            <Button onClick={() => navigation.open({ kind: 'meeting', meeting: navigation.liveMeeting })}>
              Recording another call
            </Button>
          </div>
        );
      }
      const start = state.event.start;
      return (
        <div className="recorder">
          <span className="recorder__clock">{`${start.getTime() > now ? 'Starts' : 'Started'} ${clockText(start)}`}</span>
          <span className="page-toolbar__spacer" />
          <Button variant="primary" icon="record" onClick={() => void navigation.start(meeting)}>
            Start now
          </Button>
        </div>
      );
    }
    case 'empty':
      return (
        <div className="recorder">
          <Button variant="primary" icon="record" onClick={() => void navigation.recordNote()}>
            Start recording
          </Button>
        </div>
      );
  }
}
