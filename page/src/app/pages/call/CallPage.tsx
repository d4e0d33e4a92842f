import type { ReactNode } from 'react';
import { useStore } from '../../../foundation/hooks';
import { initials } from '../../../foundation/dates';
import { attendeeName, coachingEmpty } from '../../../foundation/strings';
import { Button, ErrorLine, IconButton, TextArea, ThinkingDots, useEditedText } from '../../../foundation/ui';
import { callMarkdown, followUpMailto } from '../../../library/calls';
import { type CallHead, type CallRecord, otherAttendees, talkShare } from '../../../library/record';
import { useApp } from '../../appReact';
import { useWholeCall } from './useWholeCall';
import { CopyButton } from '../../CopyButton';
import { AddToFolder } from '../../folders/AddToFolder';
import { InterviewStrip } from '../../../interview/InterviewStrip';
import { CallCards } from './CallCards';
import { callMetaLine, ownerDueText, transcriptTurns } from './callText';

export const COPIED_MS = 1_500;

function CallSection({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section className="call-section" aria-label={label}>
      <h2 className="call-section__label">{label}</h2>
      {children}
    </section>
  );
}

function Bullets({ items, mark }: { items: readonly string[]; mark?: string }) {
  return (
    <ul className={`call-bullets${mark ? ' call-bullets--marked' : ''}`}>
      {items.map((item, index) => (
        <li key={index} className="selectable">
          {mark && (
            <span className="call-bullets__mark" aria-hidden="true">
              {mark}
            </span>
          )}
          {item}
        </li>
      ))}
    </ul>
  );
}

function TitleField({ call }: { call: CallHead }) {
  const { library } = useApp();
  const field = useEditedText(call.title, (text) => {
    if (text.trim() === '') return false;
    void library.setTitle(call.id, text);
  });
  // A text area, so that a long title wraps in a narrow window; Enter ends editing.
  return (
    <TextArea
      grow
      className="call-page__title ui-title"
      aria-label="Title"
      spellCheck={false}
      {...field}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
        event.preventDefault();
        event.currentTarget.blur();
      }}
    />
  );
}

function Summary({ call }: { call: CallHead }) {
  const { library } = useApp();
  const write = () => void library.summarize(call.id);
  const error = library.errors.get(call.id);
  const summary = call.summary;
  let body: ReactNode;
  if (library.summarizing.has(call.id)) {
    body = (
      <p className="call-section__busy">
        <ThinkingDots label="Writing" /> Writing your notes…
      </p>
    );
  } else if (error !== undefined) {
    body = (
      <div className="call-section__retry">
        <ErrorLine>{error}</ErrorLine>
        <Button onClick={write}>Try again</Button>
      </div>
    );
  } else if (!summary) {
    body = (
      <div className="call-section__retry">
        <p className="ui-secondary">
          No notes yet. norvu writes a summary, action items, and a follow-up email from the transcript and your notes.
        </p>
        <Button onClick={write}>Write notes</Button>
      </div>
    );
  }
  return (
    <CallSection label="Summary">
      {body}
      {summary && !library.summarizing.has(call.id) && (
        <>
          <p className="selectable">{summary.overview}</p>
          {summary.keyPoints.length > 0 && (
            <>
              <h3 className="call-section__sub">Key points</h3>
              <Bullets items={summary.keyPoints} />
            </>
          )}
          {summary.decisions.length > 0 && (
            <>
              <h3 className="call-section__sub">Decisions</h3>
              <Bullets items={summary.decisions} mark="✓" />
            </>
          )}
        </>
      )}
    </CallSection>
  );
}

/** An action item with its check box; the compact form serves the action items page too. */
export function ActionItemRow({ call, itemId }: { call: CallHead; itemId: string }) {
  const { library } = useApp();
  const item = call.summary?.actionItems.find((entry) => entry.id === itemId);
  if (!item) return null;
  const detail = ownerDueText(item);
  return (
    <div className={`action-item${item.done ? ' action-item--done' : ''}`}>
      <input
        type="checkbox"
        className="action-item__check"
        checked={item.done}
        aria-label={item.done ? 'Mark as not done' : 'Mark as done'}
        onChange={() => void library.toggleActionItem(call.id, item.id)}
      />
      <div className="action-item__text">
        <span className="selectable">{item.text}</span>
        {detail !== '' && <span className="action-item__detail">{detail}</span>}
      </div>
    </div>
  );
}

function FollowUpEmail({ call, email }: { call: CallHead; email: string }) {
  const { adapter } = useApp();
  return (
    <CallSection label="Follow-up email">
      <p className="call-email selectable">{email}</p>
      <div className="call-section__actions">
        <CopyButton text={email} ms={COPIED_MS}>
          Copy
        </CopyButton>
        <Button onClick={() => void adapter.openURL(followUpMailto(call)).catch(() => undefined)}>Open in Mail</Button>
      </div>
    </CallSection>
  );
}

function Coaching({ call }: { call: CallHead }) {
  const coaching = call.summary?.coaching;
  if (!coaching || coachingEmpty(coaching)) return null;
  return (
    <CallSection label="Coaching">
      {coaching.wentWell.length > 0 && (
        <>
          <h3 className="call-section__sub">What went well</h3>
          <Bullets items={coaching.wentWell} mark="✓" />
        </>
      )}
      {coaching.improve.length > 0 && (
        <>
          <h3 className="call-section__sub">What to improve</h3>
          <ul className="call-bullets">
            {coaching.improve.map((entry, index) => (
              <li key={index} className="call-improve selectable">
                <span className="call-improve__moment">{entry.moment}</span>
                <span>{entry.suggestion}</span>
                {entry.betterLine && <span className="call-improve__line">{`“${entry.betterLine}”`}</span>}
              </li>
            ))}
          </ul>
        </>
      )}
      {coaching.missedQuestions.length > 0 && (
        <>
          <h3 className="call-section__sub">Questions left unanswered</h3>
          <Bullets items={coaching.missedQuestions} mark="?" />
        </>
      )}
      {coaching.nextTime.length > 0 && (
        <>
          <h3 className="call-section__sub">Next time</h3>
          <Bullets items={coaching.nextTime} mark="→" />
        </>
      )}
    </CallSection>
  );
}

function MyNotes({ call }: { call: CallHead }) {
  const { library } = useApp();
  const field = useEditedText(call.notes, (text) => void library.setNotes(call.id, text));
  return (
    <CallSection label="My notes">
      <TextArea
        grow
        aria-label="My notes"
        className="call-notes"
        placeholder="Anything you want to remember. norvu uses these first when it writes the notes."
        {...field}
      />
    </CallSection>
  );
}

function Transcript({ call }: { call: CallRecord }) {
  const turns = transcriptTurns(call);
  return (
    <CallSection label="Transcript">
      {turns.length === 0 ? (
        <p className="ui-secondary">Nothing was transcribed.</p>
      ) : (
        <div className="call-transcript selectable">
          {turns.map((turn, index) => (
            <div key={index} className={`call-turn call-turn--${turn.speaker}`}>
              <div
                className={`call-turn__head speaker-${turn.speaker}`}
              >{`${turn.speaker === 'you' ? 'You' : 'Them'} · ${turn.at}`}</div>
              <p>{turn.text}</p>
            </div>
          ))}
        </div>
      )}
    </CallSection>
  );
}

function Chips({ call }: { call: CallHead }) {
  const { knowledge } = useApp();
  const persona = call.persona;
  const personaName =
    persona === undefined ? undefined : (knowledge.personas.find((p) => p.id === persona)?.name ?? persona);
  const others = otherAttendees(call);
  if (others.length === 0 && personaName === undefined && call.pack === undefined) return null;
  return (
    <div className="call-chips">
      {others.map((attendee, index) => (
        <span key={index} className="chip" title={attendee.email}>
          <span className="chip__face" aria-hidden="true">
            {initials(attendee.name || attendee.email || '')}
          </span>
          {attendeeName(attendee)}
        </span>
      ))}
      {personaName !== undefined && <span className="chip">{personaName}</span>}
      {call.pack !== undefined && <span className="chip">{call.pack}</span>}
    </div>
  );
}

function TalkShare({ call }: { call: CallRecord }) {
  const share = talkShare(call);
  if (share.you + share.them === 0) return null;
  const you = Math.round(share.you * 100);
  return (
    <div className="call-talk">
      <span className="call-talk__you">{`You ${you}%`}</span>
      <span className="call-talk__bar" aria-hidden="true">
        <span style={{ width: `${you}%` }} />
      </span>
      <span className="call-talk__them">{`Them ${100 - you}%`}</span>
    </div>
  );
}

/** A call page's toolbar: back, then the actions given. */
function CallToolbar({ children }: { children: ReactNode }) {
  const { navigation } = useApp();
  return (
    <div className="page-toolbar">
      <Button variant="ghost" icon="chevronLeft" onClick={() => navigation.back()}>
        Back
      </Button>
      <span className="page-toolbar__spacer" />
      {children}
    </div>
  );
}

function ShowInFolder({ call }: { call: CallHead }) {
  const { library } = useApp();
  return (
    <Button icon="folder" onClick={() => void library.reveal(call.id).catch(() => undefined)}>
      Show in folder
    </Button>
  );
}

/** Megabytes as a user reads them: whole ones, and one decimal below ten. */
function megabytes(bytes: number): string {
  const mb = bytes / 1_000_000;
  return `${mb < 10 ? mb.toFixed(1) : Math.round(mb)} MB`;
}

/**
 * A call whose file is larger than any real call's: it is never read whole into the page (it would hold
 * every window up), so its page says so and where the file is.
 */
function TooLargeCall({ call, size }: { call: CallHead; size: number }) {
  const { appInfo } = useApp();
  useStore(appInfo);
  return (
    <>
      <CallToolbar>
        <ShowInFolder call={call} />
      </CallToolbar>
      <div className="call-page">
        <h1 className="call-page__title ui-title">{call.title}</h1>
        <p className="call-page__meta">{callMetaLine(call)}</p>
        <CallSection label="Call file">
          <p>{`This call is too large to open here: its file is ${megabytes(size)}.`}</p>
          <p className="selectable">{appInfo.folderText(`calls/${call.id}/call.json`)}</p>
        </CallSection>
      </div>
    </>
  );
}

/** A saved call: its notes, action items, follow-ups, coaching, cards, the user's notes and the transcript. */
export function CallPage({ call }: { call: CallHead }) {
  const { library } = useApp();
  useStore(library);
  const tooLarge = library.tooLargeSize(call.id);
  return tooLarge === undefined ? <ReadableCall call={call} /> : <TooLargeCall call={call} size={tooLarge} />;
}

function ReadableCall({ call }: { call: CallHead }) {
  const { library, navigation, sessions, live } = useApp();
  useStore(library);
  const whole = useWholeCall(library, call);
  const writing = library.summarizing.has(call.id);
  const summary = call.summary;
  return (
    <>
      <CallToolbar>
        <Button icon="sparkles" disabled={writing} onClick={() => void library.summarize(call.id)}>
          {writing ? 'Writing…' : 'Regenerate summary'}
        </Button>
        <CopyButton text={whole ? callMarkdown(whole) : ''} disabled={!whole} ms={COPIED_MS}>
          Copy as Markdown
        </CopyButton>
        <ShowInFolder call={call} />
        <IconButton
          icon="trash"
          label="Move to norvu's trash"
          onClick={() => {
            void library.trash(call.id);
            navigation.replace({ kind: 'home' });
          }}
        />
      </CallToolbar>
      <div className="call-page">
        <AddToFolder call={call} />
        {/* The title is a field to edit; the page's heading says it for reading and takes focus when the page opens. */}
        <h1 className="ui-visually-hidden">{call.title}</h1>
        <TitleField call={call} />
        <p className="call-page__meta">{callMetaLine(call)}</p>
        <Chips call={call} />
        {call.brief.trim() !== '' && <p className="call-page__brief selectable">{call.brief}</p>}
        {whole && <TalkShare call={whole} />}
        {sessions && <InterviewStrip callId={call.id} sessions={sessions} live={live} />}
        <Summary call={call} />
        {summary && summary.actionItems.length > 0 && (
          <CallSection label="Action items">
            {summary.actionItems.map((item) => (
              <ActionItemRow key={item.id} call={call} itemId={item.id} />
            ))}
          </CallSection>
        )}
        {summary && summary.followUps.length > 0 && (
          <CallSection label="Follow-ups">
            <Bullets items={summary.followUps} />
          </CallSection>
        )}
        {summary?.followUpEmail && <FollowUpEmail call={call} email={summary.followUpEmail} />}
        <Coaching call={call} />
        <CallCards call={call} />
        <MyNotes call={call} />
        {whole && <Transcript call={whole} />}
      </div>
    </>
  );
}
