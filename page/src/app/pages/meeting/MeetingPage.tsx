import { useState } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, PageFrame, TextArea } from '../../../foundation/ui';
import type { CalendarEvent } from '../../../library/record';
import { useApp } from '../../appReact';
import type { Meeting, MeetingState } from '../../navigator';
import { TranscriptView, type TranscriptState } from '../../../live/panel/TranscriptView';
import { CallPage } from '../call/CallPage';
import { MeetingAskBar } from './MeetingAskBar';
import { MeetingChips } from './MeetingChips';
import { LiveInterviewBox, MeetingInterviewBox, type MeetingInterviewSources } from './MeetingInterviewBox';
import { MeetingRecorder } from './MeetingRecorder';

const NOTES_PLACEHOLDER: Record<MeetingState['kind'], string> = {
  upcoming: 'Write notes, or ask the chat below what this call is about',
  live: 'Write notes. norvu folds them into the summary after the call.',
  saved: 'Write notes',
  empty: 'Write notes',
};

function MeetingNotes({ meeting, state }: { meeting: Meeting; state: MeetingState }) {
  const { navigation } = useApp();
  // Every keystroke reaches the draft or the live call at once (a live answer reads the notes), so the
  // field always shows the notes they hold: also when a recording starts under the cursor and takes
  // them over, or joins a meeting's draft to them.
  return (
    <TextArea
      grow
      aria-label="Notes"
      className="meeting-notes"
      placeholder={NOTES_PLACEHOLDER[state.kind]}
      value={navigation.notes(meeting)}
      onChange={(text) => navigation.setNotes(meeting, text)}
    />
  );
}

/** The live transcript while recording: the side panel's view of it, in a card of its own. */
function LiveTranscript() {
  const { live } = useApp();
  useStore(live);
  const state: TranscriptState = {
    lines: live.transcript.lines,
    themName: live.themName,
    heardThem: live.heardThem,
    warning: live.warning,
    status:
      live.status.kind === 'listening' ? { kind: 'listening', since: live.status.since } : { kind: live.status.kind },
  };
  // A Tab stop of its own, so that it scrolls by keyboard.
  return (
    <section className="ui-card live-transcript" tabIndex={0} aria-label="Live transcript">
      <TranscriptView state={state} scroller=".live-transcript" />
    </section>
  );
}

/** A calendar event's interview box (live while it is recorded), or Interview mode of a live call without one. */
function MeetingInterview({ state, event }: { state: MeetingState; event: CalendarEvent | undefined }) {
  const { interviewMeetings, interviewProfile, interviewMode, interview, adapter } = useApp();
  const roads = {
    selectPersonaByName: (name: string | undefined) => interview.selectPersonaByName(name),
    showInterview: () => adapter.showInterview(),
  };
  if (state.kind !== 'upcoming' && state.kind !== 'live') return null;
  if (!event)
    return state.kind === 'live' && interviewMode ? <LiveInterviewBox mode={interviewMode} sources={roads} /> : null;
  if (!interviewMeetings) return null;
  const sources: MeetingInterviewSources = { ...roads, meetings: interviewMeetings, profile: interviewProfile };
  return <MeetingInterviewBox key={event.id} event={event} live={state.kind === 'live'} sources={sources} />;
}

/** An upcoming meeting, the live call or an empty note: title, chips and notes. */
function MeetingView({ meeting, state }: { meeting: Meeting; state: MeetingState }) {
  const { navigation, live, adapter } = useApp();
  useStore(live);
  const event: CalendarEvent | undefined = state.kind === 'upcoming' ? state.event : live.event;
  const shownEvent = state.kind === 'upcoming' || state.kind === 'live' ? event : undefined;
  const invite = state.kind === 'upcoming' ? (state.event.notes?.trim() ?? '') : '';
  return (
    <div className="ui-page__inner">
      <div className="page-toolbar">
        <Button variant="ghost" icon="chevronLeft" onClick={() => navigation.back()}>
          Back
        </Button>
        <span className="page-toolbar__spacer" />
        {state.kind === 'live' && (
          <Button icon="sidebar" onClick={() => void adapter.showPanel().catch(() => undefined)}>
            Show side panel
          </Button>
        )}
      </div>
      <div className="meeting-page">
        <h1 className="ui-title">{navigation.title(meeting)}</h1>
        <MeetingChips event={shownEvent} now={new Date()} />
        <MeetingInterview state={state} event={shownEvent} />
        <MeetingNotes meeting={meeting} state={state} />
        {invite !== '' && (
          <details className="meeting-invite">
            <summary>From the invite</summary>
            <p className="selectable">{invite}</p>
          </details>
        )}
      </div>
    </div>
  );
}

/** A meeting's page: a saved call's page, or the meeting before or during the call; its chat below. */
export function MeetingPage({ meeting }: { meeting: Meeting }) {
  const { navigation, live, library } = useApp();
  useStore(navigation);
  useStore(live);
  useStore(library);
  const [transcriptShown, setTranscriptShown] = useState(false);
  const state = navigation.state(meeting);
  const call = state.kind === 'saved' ? library.call(state.id) : undefined;
  let body;
  if (state.kind === 'saved') {
    body = call ? (
      <div className="ui-page__inner">
        <CallPage key={call.id} call={call} />
      </div>
    ) : (
      <PageFrame title="Call" />
    );
  } else {
    body = <MeetingView meeting={meeting} state={state} />;
  }
  return (
    <div className="docked-page">
      <div className="ui-page">{body}</div>
      <div className="docked-page__dock meeting-dock">
        {state.kind === 'live' && transcriptShown && <LiveTranscript />}
        <MeetingRecorder
          meeting={meeting}
          state={state}
          transcriptShown={transcriptShown}
          onToggleTranscript={() => setTranscriptShown((shown) => !shown)}
        />
        <MeetingAskBar meeting={meeting} />
      </div>
    </div>
  );
}
