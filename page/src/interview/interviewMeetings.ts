// The calendar events the user marked as interviews ("interview-meetings.json"): each with its own
// target role and the tabs its interview window opens with.
import type { Adapter } from '../foundation/adapterTypes';
import { isoSeconds } from '../foundation/ids';
import { type CalendarEvent, INTERVIEW_MEETINGS_FILE } from '../library/record';
import type { AnswerLength, TabKind, TabSetup } from './copilotTypes';
import { emptyInterviewRole, type InterviewProfile, type InterviewRole } from './interviewProfile';
import { AccountFileStore } from './accountFileStore';

export interface InterviewMark {
  isInterview: boolean;
  role: InterviewRole;
  /** The event's title when it was marked. */
  title: string;
  /** The event's start, ISO 8601 UTC without milliseconds. */
  start: string;
  tabs?: TabSetup[];
}

export interface InterviewMeetings {
  marks: Record<string, InterviewMark>;
}

export type MeetingState = 'interview' | 'notInterview' | 'suggested' | 'unmarked';

/** Title words that suggest an interview. */
export const interviewWords = [
  'interview',
  'onsite',
  'on-site',
  'phone screen',
  'technical screen',
  'superday',
  'final round',
] as const;

export const meetingsTexts = {
  readFailed: "Couldn't read your interview meetings.",
  saveFailed: "Couldn't save your interview meetings.",
} as const;

/** Marks of meetings that started longer ago than this are left out of the file. */
export const MARK_KEEP_MS = 60 * 24 * 60 * 60 * 1000;

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const TAB_KINDS: readonly unknown[] = ['code', 'behavioral', 'general'];
const LENGTHS: readonly unknown[] = ['concise', 'expanded', 'both'];

function readRole(value: unknown): InterviewRole {
  if (!isObject(value)) return emptyInterviewRole;
  const { title, company, description } = value;
  if (typeof title !== 'string' || typeof company !== 'string' || typeof description !== 'string')
    return emptyInterviewRole;
  return { title, company, description };
}

function isSetup(value: unknown): value is TabSetup {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    typeof value.title === 'string' &&
    TAB_KINDS.includes(value.kind) &&
    LENGTHS.includes(value.length)
  );
}

/** A stored mark; fields of the wrong shape read as their defaults, so a bad mark never breaks a view. */
export function readMark(value: unknown): InterviewMark {
  const mark = isObject(value) ? value : {};
  const tabs =
    Array.isArray(mark.tabs) && mark.tabs.every(isSetup)
      ? mark.tabs.map((tab) => ({
          id: tab.id,
          kind: tab.kind as TabKind,
          title: tab.title,
          length: tab.length as AnswerLength,
        }))
      : undefined;
  return {
    isInterview: mark.isInterview === true,
    role: readRole(mark.role),
    title: typeof mark.title === 'string' ? mark.title : '',
    start: typeof mark.start === 'string' ? mark.start : '',
    ...(tabs ? { tabs } : {}),
  };
}

export function parseMeetings(text: string): InterviewMeetings {
  if (text.trim() === '') return { marks: {} };
  const value: unknown = JSON.parse(text);
  if (!isObject(value) || !isObject(value.marks)) throw new Error('Invalid interview meetings');
  const marks: Record<string, InterviewMark> = {};
  for (const [id, mark] of Object.entries(value.marks)) marks[id] = readMark(mark);
  return { marks };
}

const hasRole = (role: InterviewRole): boolean =>
  [role.title, role.company, role.description].some((field) => field.trim() !== '');

export class InterviewMeetingsStore extends AccountFileStore {
  marks: Record<string, InterviewMark> = {};

  constructor(
    private readonly files: Pick<Adapter, 'readText' | 'writeText'>,
    private readonly now: () => Date = () => new Date(),
  ) {
    super();
  }

  state(event: Pick<CalendarEvent, 'id' | 'title'>): MeetingState {
    const mark = this.marks[event.id];
    if (mark) return mark.isInterview ? 'interview' : 'notInterview';
    const title = event.title.toLowerCase();
    return interviewWords.some((word) => title.includes(word)) ? 'suggested' : 'unmarked';
  }

  mark(event: Pick<CalendarEvent, 'id' | 'title' | 'start'>, isInterview: boolean): void {
    if (!this.loaded) return;
    const mark = this.marks[event.id];
    const start = Number.isNaN(event.start.getTime()) ? '' : isoSeconds(event.start);
    this.marks = {
      ...this.marks,
      [event.id]: mark
        ? { ...mark, isInterview }
        : { isInterview, role: emptyInterviewRole, title: event.title, start },
    };
    this.save();
  }

  /** Refused while not loaded: an edit during an account switch would land in the wrong account. */
  setRole(event: Pick<CalendarEvent, 'id'>, role: InterviewRole): void {
    this.change(event.id, (mark) => ({ ...mark, role: { ...role } }));
  }

  setTabs(event: Pick<CalendarEvent, 'id'>, tabs: readonly TabSetup[]): void {
    this.change(event.id, (mark) => ({ ...mark, tabs: tabs.map((tab) => ({ ...tab })) }));
  }

  /** The profile as the copilot uses it for the event: a marked interview's own role in place. */
  profile(profile: InterviewProfile, event: Pick<CalendarEvent, 'id'> | undefined): InterviewProfile {
    const mark = event ? this.marks[event.id] : undefined;
    if (!mark?.isInterview || !hasRole(mark.role)) return profile;
    return { ...profile, role: mark.role };
  }

  /** Writes the marks of meetings that started within the last 60 days. */
  save(): void {
    this.changed();
    const since = this.now().getTime() - MARK_KEEP_MS;
    const kept = Object.fromEntries(
      Object.entries(this.marks).filter(([, mark]) => {
        const start = Date.parse(mark.start);
        return !Number.isNaN(start) && start > since;
      }),
    );
    const text = JSON.stringify({ marks: kept }, null, 2);
    this.saves.then(
      () => this.files.writeText(INTERVIEW_MEETINGS_FILE, text),
      (error) => {
        this.error = error === undefined ? undefined : meetingsTexts.saveFailed;
        this.changed();
      },
    );
  }

  private change(id: string, edit: (mark: InterviewMark) => InterviewMark): void {
    const mark = this.marks[id];
    if (!this.loaded || !mark) return;
    this.marks = { ...this.marks, [id]: edit(mark) };
    this.save();
  }

  protected clear(): void {
    this.marks = {};
  }

  protected async read(): Promise<() => void> {
    let meetings: InterviewMeetings | undefined;
    try {
      const text = await this.files.readText(INTERVIEW_MEETINGS_FILE);
      meetings = text === undefined ? { marks: {} } : parseMeetings(text);
    } catch {
      meetings = undefined;
    }
    return () => {
      if (meetings) {
        this.marks = meetings.marks;
        this.loaded = true;
        this.error = undefined;
      } else this.error = meetingsTexts.readFailed;
    };
  }
}
