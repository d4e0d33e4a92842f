import { describe, expect, it } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { emptyInterviewProfile } from './interviewProfile';
import { InterviewMeetingsStore, type InterviewMark } from './interviewMeetings';
import { InterviewProfileStore } from './interviewProfileStore';
import { splitStories } from './splitStories';
import { settle } from './testing/copilotHarness';

const NOW = new Date('2026-03-01T12:00:00Z');
const event = (id: string, title = 'Call', start = '2026-03-02T09:00:00.500Z') => ({
  id,
  title,
  start: new Date(start),
});
const role = { title: 'Engineer', company: 'Acme', description: '' };

describe('InterviewProfileStore', () => {
  it('a missing file gives the empty profile, loaded; a second load shares the first', async () => {
    const store = new InterviewProfileStore(new MemoryFiles());
    const first = store.load();
    expect(store.load()).toBe(first);
    await first;
    expect([store.loaded, store.profile, store.error]).toEqual([true, emptyInterviewProfile, undefined]);
  });

  it('an invalid file gives the read error and refuses edits', async () => {
    const files = new MemoryFiles({ 'interview.json': JSON.stringify({ ...emptyInterviewProfile, stories: {} }) });
    const store = new InterviewProfileStore(files);
    await store.load();
    expect([store.loaded, store.error]).toEqual([false, "Couldn't read your interview profile."]);
    store.set({ ...emptyInterviewProfile, intro: 'Hi' });
    await settle();
    expect(files.log).toEqual([]);
  });

  it('keeps unknown keys through an edit; writes in order, a failed write does not stop the next', async () => {
    const files = new MemoryFiles({ 'interview.json': JSON.stringify({ ...emptyInterviewProfile, extra: { a: 1 } }) });
    const store = new InterviewProfileStore(files);
    await store.load();
    files.failOnce('writeText', 'interview.json', 'Disk full');
    store.set({ ...store.profile, intro: 'One' });
    store.set({ ...store.profile, intro: 'Two' });
    await settle();
    expect(JSON.parse(files.files.get('interview.json') ?? '')).toEqual(
      expect.objectContaining({ intro: 'Two', extra: { a: 1 } }),
    );
    expect(files.files.get('interview.json')).toContain('\n  "intro": "Two"');
    expect(store.error).toBeUndefined();
  });

  it('suspend refuses edits and waits for the running save; reload reads afresh', async () => {
    const files = new MemoryFiles();
    const store = new InterviewProfileStore(files);
    await store.load();
    const held = files.hold('writeText', 'interview.json');
    store.set({ ...store.profile, intro: 'Mine' });
    let suspended = false;
    const suspending = store.suspend().then(() => (suspended = true));
    await held.reached;
    expect(suspended).toBe(false);
    held.release();
    await suspending;
    store.set({ ...store.profile, intro: 'Lost' });
    await settle();
    expect(JSON.parse(files.files.get('interview.json') ?? '').intro).toBe('Mine');
    files.files.set('interview.json', JSON.stringify({ ...emptyInterviewProfile, intro: 'Other account' }));
    await store.reload();
    expect([store.loaded, store.profile.intro]).toEqual([true, 'Other account']);
  });
});

describe('InterviewMeetingsStore', () => {
  async function loaded(initial: Record<string, string> = {}) {
    const files = new MemoryFiles(initial);
    const store = new InterviewMeetingsStore(files, () => NOW);
    await store.load();
    return { files, store, written: () => JSON.parse(files.files.get('interview-meetings.json') ?? '{}') };
  }

  it.each([
    ['Final Round with Acme', 'suggested'],
    ['Onsite lunch', 'suggested'],
    ['Phone Screen', 'suggested'],
    ['Weekly sync', 'unmarked'],
  ])('%s is %s', async (title, state) => {
    const { store } = await loaded();
    expect(store.state(event('e', title))).toBe(state);
  });

  it('marking, then unmarking keeps role and tabs; marking again restores them', async () => {
    const { store, written } = await loaded();
    const e = event('e', 'Interview');
    store.mark(e, true);
    store.setRole(e, role);
    store.setTabs(e, [{ id: 't', kind: 'code', title: 'Code', length: 'both' }]);
    store.mark(e, false);
    expect(store.state(e)).toBe('notInterview');
    store.mark(e, true);
    await settle();
    const mark: InterviewMark = written().marks.e;
    expect(mark).toEqual({
      isInterview: true,
      role,
      title: 'Interview',
      start: '2026-03-02T09:00:00Z',
      tabs: [{ id: 't', kind: 'code', title: 'Code', length: 'both' }],
    });
  });

  it('a mark that started 61 days ago is left out of the file but kept in memory', async () => {
    const { store, written } = await loaded();
    store.mark(event('old', 'x', '2025-12-30T12:00:00Z'), true);
    store.mark(event('new', 'x', '2026-01-01T12:00:00Z'), true);
    await settle();
    expect(Object.keys(written().marks)).toEqual(['new']);
    expect(Object.keys(store.marks)).toEqual(['old', 'new']);
  });

  it('the copilot profile takes the marked role unless all its fields are blank', async () => {
    const { store } = await loaded();
    const profile = { ...emptyInterviewProfile, role: { title: 'Own', company: '', description: '' } };
    store.mark(event('a'), true);
    store.setRole(event('a'), { title: ' ', company: '', description: '' });
    expect(store.profile(profile, event('a')).role.title).toBe('Own');
    store.setRole(event('a'), role);
    expect(store.profile(profile, event('a')).role).toEqual(role);
    store.mark(event('a'), false);
    expect(store.profile(profile, event('a')).role.title).toBe('Own');
  });

  it('refuses mark, setRole and setTabs while not loaded (an account switch), and writes nothing', async () => {
    const { files, store } = await loaded();
    store.mark(event('a'), true);
    await store.suspend();
    const writes = files.log.length;
    store.mark(event('b'), true);
    store.setRole(event('a'), role);
    store.setTabs(event('a'), []);
    await settle();
    expect(files.log.length).toBe(writes);
    expect(store.marks.a?.role.title).toBe('');
  });

  it('writes in order; a failed write sets the error and the next write clears it', async () => {
    const { files, store, written } = await loaded();
    files.failOnce('writeText', 'interview-meetings.json', 'Disk full');
    store.mark(event('a'), true);
    await settle();
    expect(store.error).toBe("Couldn't save your interview meetings.");
    store.mark(event('b'), true);
    await settle();
    expect(store.error).toBeUndefined();
    expect(Object.keys(written().marks)).toEqual(['a', 'b']);
  });

  it.each([
    ['marks is a list', '{"marks":[]}'],
    ['not JSON', '{'],
  ])('a file whose %s gives the read error and refuses edits', async (_name, text) => {
    const { store } = await loaded({ 'interview-meetings.json': text });
    expect([store.loaded, store.error]).toEqual([false, "Couldn't read your interview meetings."]);
  });

  it('reads marks of the wrong shape with their fields at the defaults', async () => {
    const marks = {
      a: { isInterview: 'yes', role: { title: 3 }, tabs: [{ id: 1 }], title: 'A', start: '2026-03-02T09:00:00Z' },
      b: { isInterview: true, role: 'Engineer', tabs: 'code' },
    };
    const { store } = await loaded({ 'interview-meetings.json': JSON.stringify({ marks }) });
    expect(store.loaded).toBe(true);
    expect(store.marks.a).toEqual({
      isInterview: false,
      role: { title: '', company: '', description: '' },
      title: 'A',
      start: '2026-03-02T09:00:00Z',
    });
    expect(store.state(event('b'))).toBe('interview');
    expect(store.profile(emptyInterviewProfile, event('b')).role.title).toBe('');
  });
});

describe('splitStories', () => {
  it('a question and a label after a blank line start stories', () => {
    const stories = splitStories('Tell me about a conflict?\nWe disagreed.\n\nLeadership:\nI led a team.');
    expect(stories.map((s) => [s.title, s.text])).toEqual([
      ['Tell me about a conflict?', 'We disagreed.'],
      ['Leadership', 'I led a team.'],
    ]);
  });

  it('a label directly under a text line is text; headings start stories', () => {
    const stories = splitStories('# Wins\nShipped it.\nLeadership:\nmore\r\n## \nplain');
    expect(stories.map((s) => [s.title, s.text])).toEqual([['Wins', 'Shipped it.\nLeadership:\nmore\n##\nplain']]);
  });

  it('notes without a heading become one story titled with their first six words', () => {
    expect(splitStories('I rebuilt the billing system in three weeks last year.')[0]?.title).toBe(
      'I rebuilt the billing system in…',
    );
    expect(splitStories('Short note')[0]?.title).toBe('Short note');
  });
});
