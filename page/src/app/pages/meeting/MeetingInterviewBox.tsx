// The meeting page's interview boxes: marking a calendar event as an interview (with its role, the
// candidate's introduction and the tabs its pop-up opens with), and for a live call without an event
// the switch into Interview mode.
import { useLayoutEffect, useRef, useState } from 'react';
import { useStore } from '../../../foundation/hooks';
import { Button, Card, ErrorLine, Labelled, TextArea, TextField } from '../../../foundation/ui';
import type { CalendarEvent } from '../../../library/record';
import { copiedSetup, newTabSetup, type TabSetup } from '../../../interview/copilotTypes';
import type { InterviewMeetingsStore } from '../../../interview/interviewMeetings';
import type { InterviewRole } from '../../../interview/interviewProfile';
import type { InterviewProfileEditing } from '../../../interview/InterviewSettings';
import { INTERVIEW_PERSONA } from '../../../interview/pageCopilot';
import type { Subscribable } from '../../ports';

export const meetingInterviewTexts = {
  question: 'Is this an interview?',
  questionDetail: 'Mark it, add the role, and norvu has your answers and code ready when it starts.',
  notInterview: 'Not an interview',
  isInterview: "It's an interview",
  heading: 'INTERVIEW',
  open: 'Open',
  startsWithLink: 'norvu starts in Interview mode when this call starts.',
  startsWithoutLink: 'With no video link to detect, norvu starts recording at the meeting time while it is open.',
  role: 'Role',
  rolePlaceholder: 'Senior Software Engineer',
  company: 'Company',
  companyPlaceholder: 'Company',
  description: 'Job description',
  aboutYou: 'About you',
  sharedNote:
    'About you and your stories are shared by every interview. Stories and prompts are in Settings › Interview.',
  tabsHeading: "THE POP-UP'S TABS",
  remove: ' ×',
  addTab: '+ Add another tab',
  markAsInterview: 'Mark as interview',
  modeHeading: 'Interview mode',
  turnOff: 'Turn off',
  technicalInterview: 'Technical interview',
} as const;

const t = meetingInterviewTexts;

/** What the box reads and edits of the marked meetings. */
export type InterviewMarks = Pick<
  InterviewMeetingsStore,
  'loaded' | 'error' | 'marks' | 'state' | 'mark' | 'setRole' | 'setTabs' | 'subscribe' | 'getVersion'
>;

/** The stores and roads the meeting page's interview boxes use. */
export interface MeetingInterviewSources {
  meetings: InterviewMarks;
  /** The interview profile, whose introduction the box edits; absent leaves "About you" out. */
  profile?: InterviewProfileEditing | undefined;
  /** The persona choice, which also turns the copilot's interview mode on or off. */
  selectPersonaByName(name: string | undefined): void;
  showInterview(): Promise<void>;
}

function openInterview(sources: Pick<MeetingInterviewSources, 'showInterview'>): void {
  void sources.showInterview().catch(() => undefined);
}

/** The tabs after "+ Add another tab": a copy of the last one, numbered after its kind's title. */
export function withAddedTab(tabs: readonly TabSetup[] | undefined): TabSetup[] {
  const shown = tabs && tabs.length > 0 ? [...tabs] : newTabSetup();
  const last = shown[shown.length - 1];
  return last ? [...shown, copiedSetup(shown, last)] : shown;
}

/** The box of a calendar event's meeting page; `live` while that event is being recorded. */
export function MeetingInterviewBox({
  event,
  live,
  sources,
}: {
  event: CalendarEvent;
  live: boolean;
  sources: MeetingInterviewSources;
}) {
  const { meetings } = sources;
  useStore(meetings);
  // Until the marks are read, the event's state is unknown and a mark would be refused.
  if (!meetings.loaded)
    return meetings.error === undefined ? null : (
      <ErrorLine className="interview-box__error">{meetings.error}</ErrorLine>
    );
  const mark = (isInterview: boolean) => {
    meetings.mark(event, isInterview);
    if (live) sources.selectPersonaByName(isInterview ? INTERVIEW_PERSONA : undefined);
  };
  const state = meetings.state(event);
  if (state === 'suggested')
    return (
      <Card className="interview-box">
        <h2 className="interview-box__question">{t.question}</h2>
        <p className="ui-secondary">{t.questionDetail}</p>
        <div className="interview-box__actions">
          <Button onClick={() => mark(false)}>{t.notInterview}</Button>
          <Button variant="primary" onClick={() => mark(true)}>
            {t.isInterview}
          </Button>
        </div>
        <ErrorLine>{meetings.error}</ErrorLine>
      </Card>
    );
  if (state !== 'interview')
    return (
      <div className="interview-box__mark">
        <Button size="small" icon="plus" onClick={() => mark(true)}>
          {t.markAsInterview}
        </Button>
        <ErrorLine>{meetings.error}</ErrorLine>
      </div>
    );
  return <MarkedInterview event={event} live={live} sources={sources} onUnmark={() => mark(false)} />;
}

function MarkedInterview({
  event,
  live,
  sources,
  onUnmark,
}: {
  event: CalendarEvent;
  live: boolean;
  sources: MeetingInterviewSources;
  onUnmark(): void;
}) {
  const { meetings } = sources;
  const mark = meetings.marks[event.id];
  if (!mark) return null;
  const role = mark.role;
  const setRole = (fields: Partial<InterviewRole>) => meetings.setRole(event, { ...role, ...fields });
  return (
    <Card className="interview-box">
      <div className="interview-box__head">
        <h2 className="interview-box__label">{t.heading}</h2>
        <div className="interview-box__actions">
          {live && (
            <Button size="small" onClick={() => openInterview(sources)}>
              {t.open}
            </Button>
          )}
          <Button size="small" variant="ghost" onClick={onUnmark}>
            {t.notInterview}
          </Button>
        </div>
      </div>
      <p className="ui-secondary">{event.meetingURL ? t.startsWithLink : t.startsWithoutLink}</p>
      <div className="interview-box__pair">
        {(
          [
            ['title', t.role, t.rolePlaceholder],
            ['company', t.company, t.companyPlaceholder],
          ] as const
        ).map(([key, label, placeholder]) => (
          <Labelled key={key} label={label}>
            {(id) => (
              <TextField
                id={id}
                value={role[key]}
                placeholder={placeholder}
                onChange={(value) => setRole({ [key]: value })}
              />
            )}
          </Labelled>
        ))}
      </div>
      <Labelled label={t.description}>
        {(id) => (
          <TextArea
            id={id}
            grow
            maxHeight={240}
            value={role.description}
            onChange={(description) => setRole({ description })}
          />
        )}
      </Labelled>
      {sources.profile && <AboutYou profile={sources.profile} />}
      <h3 className="interview-box__label">{t.tabsHeading}</h3>
      <PopupTabs tabs={mark.tabs} onChange={(tabs) => meetings.setTabs(event, tabs)} />
      <ErrorLine>{meetings.error}</ErrorLine>
    </Card>
  );
}

/** The candidate's introduction, shared by every interview; its store's error when it has one. */
function AboutYou({ profile }: { profile: InterviewProfileEditing }) {
  useStore(profile);
  return (
    <>
      {profile.loaded && (
        <Labelled label={t.aboutYou}>
          {(id) => (
            <TextArea
              id={id}
              grow
              maxHeight={240}
              value={profile.profile.intro}
              onChange={(intro) => profile.set({ ...profile.profile, intro })}
            />
          )}
        </Labelled>
      )}
      <ErrorLine>{profile.error}</ErrorLine>
      <p className="interview-box__note ui-secondary">{t.sharedNote}</p>
    </>
  );
}

/**
 * One chip per tab the pop-up opens with (the two defaults while none is saved), and adding one. A
 * removed chip hands focus to the remove button now in its place (else the one before, else "add").
 */
function PopupTabs({ tabs, onChange }: { tabs: TabSetup[] | undefined; onChange(tabs: TabSetup[]): void }) {
  const saved = tabs && tabs.length > 0 ? tabs : undefined;
  const shown = saved ?? newTabSetup();
  const box = useRef<HTMLDivElement>(null);
  const [removedAt, setRemovedAt] = useState<number>();
  useLayoutEffect(() => {
    if (removedAt === undefined) return;
    setRemovedAt(undefined);
    const left = [...(box.current?.querySelectorAll<HTMLElement>('.interview-box__remove, .interview-box__add') ?? [])];
    left[Math.min(removedAt, Math.max(left.length - 2, 0))]?.focus();
  }, [removedAt]);
  let removeIndex = 0;
  return (
    <div className="interview-box__tabs" ref={box}>
      {shown.map((tab) => {
        const removable = saved !== undefined && saved.some((other) => other !== tab && other.kind === tab.kind);
        const at = removable ? removeIndex++ : -1;
        return (
          <span key={saved ? tab.id : tab.kind} className="chip interview-box__tab">
            {tab.title}
            {removable && (
              <button
                type="button"
                className="interview-box__remove"
                aria-label={`Remove ${tab.title}`}
                title={`Remove ${tab.title}`}
                onClick={() => {
                  setRemovedAt(at);
                  onChange(saved.filter((other) => other !== tab));
                }}
              >
                {t.remove}
              </button>
            )}
          </span>
        );
      })}
      <Button size="small" variant="ghost" className="interview-box__add" onClick={() => onChange(withAddedTab(saved))}>
        {t.addTab}
      </Button>
    </div>
  );
}

/** The live call without a calendar event: Interview mode on, or the button that turns it on. */
export function LiveInterviewBox({
  mode,
  sources,
}: {
  mode: { readonly active: boolean } & Subscribable;
  sources: Pick<MeetingInterviewSources, 'selectPersonaByName' | 'showInterview'>;
}) {
  useStore(mode);
  if (!mode.active)
    return (
      <div className="interview-box__mark">
        <Button size="small" icon="plus" onClick={() => sources.selectPersonaByName(INTERVIEW_PERSONA)}>
          {t.technicalInterview}
        </Button>
      </div>
    );
  return (
    <Card className="interview-box">
      <div className="interview-box__head">
        <h2 className="interview-box__mode">{t.modeHeading}</h2>
        <div className="interview-box__actions">
          <Button size="small" variant="ghost" onClick={() => sources.selectPersonaByName(undefined)}>
            {t.turnOff}
          </Button>
          <Button size="small" onClick={() => openInterview(sources)}>
            {t.open}
          </Button>
        </div>
      </div>
    </Card>
  );
}
