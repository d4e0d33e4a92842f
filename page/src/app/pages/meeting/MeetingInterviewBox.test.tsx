import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../../../foundation/memoryFiles';
import { ObservableStore } from '../../../foundation/store';
import { InterviewMeetingsStore } from '../../../interview/interviewMeetings';
import { InterviewProfileStore } from '../../../interview/interviewProfileStore';
import { INTERVIEW_MEETINGS_FILE, INTERVIEW_PROFILE_FILE } from '../../../library/record';
import { testEvent } from '../../../library/record/testing/calls';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { LiveInterviewBox, MeetingInterviewBox, withAddedTab } from './MeetingInterviewBox';
import { MeetingPage } from './MeetingPage';

afterEach(cleanup);

const tomorrow = new Date(Date.now() + 24 * 60 * 60_000);
const finalRound = testEvent('ev-1', { title: 'Final Round with Acme', start: tomorrow });

async function boxOver(files: MemoryFiles, options: { live?: boolean; event?: typeof finalRound } = {}) {
  const meetings = new InterviewMeetingsStore(files);
  const profile = new InterviewProfileStore(files);
  await Promise.all([meetings.load(), profile.load()]);
  const sources = {
    meetings,
    profile,
    selectPersonaByName: vi.fn(),
    showInterview: vi.fn(async () => undefined),
  };
  const view = render(
    <MeetingInterviewBox event={options.event ?? finalRound} live={options.live ?? false} sources={sources} />,
  );
  return { meetings, profile, sources, view };
}

const storedMarks = (files: MemoryFiles) =>
  (JSON.parse(files.files.get(INTERVIEW_MEETINGS_FILE) ?? '{}') as { marks: Record<string, unknown> }).marks;
const chips = () => Array.from(document.querySelectorAll('.interview-box__tab')).map((chip) => chip.textContent);
const written = async (files: MemoryFiles) => {
  // The stores write through a chain; let it run.
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
  return files;
};

describe("the meeting page's interview box", () => {
  it('a suggested interview, marked, keeps its role and the intro across a fresh load; unmarking keeps them for later', async () => {
    const files = new MemoryFiles();
    await boxOver(files);
    expect(screen.getByRole('heading', { name: 'Is this an interview?' })).toBeTruthy();
    expect(
      screen.getByText('Mark it, add the role, and norvu has your answers and code ready when it starts.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: "It's an interview" }));

    expect(screen.getByRole('heading', { name: 'INTERVIEW' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open' })).toBeNull();
    expect(
      screen.getByText('With no video link to detect, norvu starts recording at the meeting time while it is open.'),
    ).toBeTruthy();
    expect(screen.getByRole('textbox', { name: 'Role' }).getAttribute('placeholder')).toBe('Senior Software Engineer');
    fireEvent.change(screen.getByRole('textbox', { name: 'Role' }), { target: { value: 'Staff Engineer' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Company' }), { target: { value: 'Acme' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Job description' }), { target: { value: 'Payments' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'About you' }), {
      target: { value: 'Ten years of backend.' },
    });
    await written(files);
    expect(storedMarks(files)['ev-1']).toMatchObject({
      isInterview: true,
      role: { title: 'Staff Engineer', company: 'Acme', description: 'Payments' },
      title: 'Final Round with Acme',
    });
    expect(JSON.parse(files.files.get(INTERVIEW_PROFILE_FILE) ?? '{}')).toMatchObject({
      intro: 'Ten years of backend.',
    });

    cleanup();
    await boxOver(files);
    expect((screen.getByRole('textbox', { name: 'Role' }) as HTMLInputElement).value).toBe('Staff Engineer');
    expect((screen.getByRole('textbox', { name: 'About you' }) as HTMLTextAreaElement).value).toBe(
      'Ten years of backend.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Not an interview' }));
    expect(screen.queryByRole('heading', { name: 'Is this an interview?' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Mark as interview' }));
    expect((screen.getByRole('textbox', { name: 'Company' }) as HTMLInputElement).value).toBe('Acme');
  });

  it('tabs: two default chips, copies numbered from 2, × only while another of the kind is left', async () => {
    const files = new MemoryFiles();
    const { meetings } = await boxOver(files);
    fireEvent.click(screen.getByRole('button', { name: "It's an interview" }));
    expect(screen.getByRole('heading', { name: "THE POP-UP'S TABS" })).toBeTruthy();
    expect(chips()).toEqual(['Code & system design', 'Behavioral']);
    expect(screen.queryByRole('button', { name: /^Remove / })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '+ Add another tab' }));
    expect(chips()).toEqual(['Code & system design', 'Behavioral ×', 'Behavioral 2 ×']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Behavioral' }));
    expect(chips()).toEqual(['Code & system design', 'Behavioral 2']);
    fireEvent.click(screen.getByRole('button', { name: '+ Add another tab' }));
    expect(chips()).toEqual(['Code & system design', 'Behavioral 2 ×', 'Behavioral 3 ×']);

    await written(files);
    const tabs = (storedMarks(files)['ev-1'] as { tabs: { title: string; kind: string; id: string }[] }).tabs;
    expect(tabs.map((tab) => [tab.kind, tab.title])).toEqual([
      ['code', 'Code & system design'],
      ['behavioral', 'Behavioral 2'],
      ['behavioral', 'Behavioral 3'],
    ]);
    expect(new Set(tabs.map((tab) => tab.id)).size).toBe(3);
    expect(meetings.marks['ev-1']?.tabs).toEqual(tabs);
  });

  it('copies the last tab, code or behavioral, with a fresh id', () => {
    const code = { id: 'a', kind: 'code' as const, title: 'Code & system design', length: 'concise' as const };
    const added = withAddedTab([code]);
    expect(added[1]).toMatchObject({ kind: 'code', title: 'Code & system design 2', length: 'concise' });
    expect(added[1]?.id).not.toBe('a');
    expect(withAddedTab(undefined).map((tab) => tab.title)).toEqual([
      'Code & system design',
      'Behavioral',
      'Behavioral 2',
    ]);
  });

  it('live: marking picks the interview persona and unmarking none; Open shows the pop-up; a link changes the line', async () => {
    const files = new MemoryFiles();
    const event = { ...finalRound, meetingURL: 'https://meet.example.com/x' };
    const { sources } = await boxOver(files, { live: true, event });
    fireEvent.click(screen.getByRole('button', { name: "It's an interview" }));
    expect(sources.selectPersonaByName).toHaveBeenLastCalledWith('Interview candidate');
    expect(screen.getByText('norvu starts in Interview mode when this call starts.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(sources.showInterview).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: 'Not an interview' }));
    expect(sources.selectPersonaByName).toHaveBeenLastCalledWith(undefined);
  });

  it('an ordinary event offers only "Mark as interview"', async () => {
    await boxOver(new MemoryFiles(), { event: testEvent('ev-2', { title: 'Budget sync', start: tomorrow }) });
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['Mark as interview']);
  });

  it('unreadable marks show the error and nothing to click; a mark of the wrong shape reads with defaults', async () => {
    await boxOver(new MemoryFiles({ [INTERVIEW_MEETINGS_FILE]: '{"marks": []}' }));
    expect(screen.getByRole('alert').textContent).toBe("Couldn't read your interview meetings.");
    expect(screen.queryByRole('button')).toBeNull();
    cleanup();

    const bad = { marks: { 'ev-1': { isInterview: true, role: 'Engineer', tabs: 5, start: tomorrow.toISOString() } } };
    await boxOver(new MemoryFiles({ [INTERVIEW_MEETINGS_FILE]: JSON.stringify(bad) }));
    expect((screen.getByRole('textbox', { name: 'Role' }) as HTMLInputElement).value).toBe('');
    expect(chips()).toEqual(['Code & system design', 'Behavioral']);
  });

  it('an account switch takes the box away and refuses its edits until the marks are read again', async () => {
    const files = new MemoryFiles();
    const { meetings } = await boxOver(files);
    fireEvent.click(screen.getByRole('button', { name: "It's an interview" }));
    const role = screen.getByRole('textbox', { name: 'Role' });
    await written(files);
    const before = files.files.get(INTERVIEW_MEETINGS_FILE);

    await act(() => meetings.suspend());
    expect(screen.queryByRole('textbox')).toBeNull();
    fireEvent.change(role, { target: { value: 'Written into the wrong account' } });
    meetings.setRole(finalRound, { title: 'Nope', company: '', description: '' });
    meetings.setTabs(finalRound, []);
    await written(files);
    expect(files.files.get(INTERVIEW_MEETINGS_FILE)).toBe(before);

    await act(() => meetings.reload());
    expect(within(document.body).getByRole('heading', { name: 'INTERVIEW' })).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Role' }) as HTMLInputElement).value).toBe('');
  });
});

class InterviewMode extends ObservableStore {
  active = false;
  turn(on: boolean): void {
    this.active = on;
    this.changed();
  }
}

describe('the live call without an event', () => {
  it('"Technical interview" turns Interview mode on; its box turns it off or opens the pop-up', () => {
    const mode = new InterviewMode();
    const sources = { selectPersonaByName: vi.fn(), showInterview: vi.fn(async () => undefined) };
    render(<LiveInterviewBox mode={mode} sources={sources} />);
    fireEvent.click(screen.getByRole('button', { name: 'Technical interview' }));
    expect(sources.selectPersonaByName).toHaveBeenLastCalledWith('Interview candidate');

    act(() => mode.turn(true));
    expect(screen.getByRole('heading', { name: 'Interview mode' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(sources.showInterview).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: 'Turn off' }));
    expect(sources.selectPersonaByName).toHaveBeenLastCalledWith(undefined);
  });
});

describe('where the meeting page puts them', () => {
  it("an upcoming event's page has the marking box; a live call without an event the Interview mode button", async () => {
    const context = fakeContext();
    const meetings = new InterviewMeetingsStore(context.files);
    await meetings.load();
    context.interviewMeetings = meetings;
    context.interviewMode = new InterviewMode();
    const page = render(
      <AppProvider context={context}>
        <MeetingPage meeting={{ kind: 'event', event: finalRound }} />
      </AppProvider>,
    );
    expect(screen.getByRole('button', { name: "It's an interview" })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Technical interview' })).toBeNull();

    page.rerender(
      <AppProvider context={context}>
        <MeetingPage meeting={{ kind: 'live' }} />
      </AppProvider>,
    );
    expect(screen.queryByRole('button', { name: 'Technical interview' })).toBeNull();
    act(() => context.live.set({ status: { kind: 'listening', since: Date.now() } }));
    expect(screen.getByRole('button', { name: 'Technical interview' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: "It's an interview" })).toBeNull();
  });
});
