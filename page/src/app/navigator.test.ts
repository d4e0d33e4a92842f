import { describe, expect, it, vi } from 'vitest';
import { type CalendarEvent, type CallRecord, newCall } from '../library/record';
import { NEW_NOTE_DRAFT } from '../library/calendar';
import type { Navigator, Page } from './navigator';
import { fakeContext } from './testing/fakeContext';

const event: CalendarEvent = {
  id: 'ev1',
  title: 'Acme sync',
  start: new Date('2026-03-10T15:00:00Z'),
  end: new Date('2026-03-10T15:30:00Z'),
  attendees: [],
  notes: '  Walk through the pilot.  ',
};
const saved: CallRecord = newCall({
  id: 'C1',
  title: 'Saved call',
  startedAt: new Date('2026-03-09T10:00:00Z'),
  notes: 'n',
});
const ofEvent: CallRecord = newCall({
  id: 'C2',
  title: 'Acme call',
  startedAt: new Date('2026-03-10T15:00:00Z'),
  event,
});

describe('Navigator history', () => {
  it('keeps the last 30 pages, opens the current page only once, and goes back to home when empty', () => {
    const { navigation, adapter } = fakeContext();
    const showMain = vi.spyOn(adapter, 'showMain');
    navigation.open({ kind: 'home' });
    expect([navigation.history.length, showMain.mock.calls.length]).toEqual([0, 0]);
    for (let i = 0; i < 31; i++) navigation.open({ kind: 'folder', id: `f${i}` });
    expect(navigation.history).toHaveLength(30);
    expect(navigation.history[0]).toEqual({ kind: 'folder', id: 'f0' });
    expect(showMain).toHaveBeenCalledTimes(31);
    navigation.replace({ kind: 'settings' });
    expect(navigation.history).toHaveLength(30);
    for (let i = 0; i < 31; i++) navigation.back();
    expect(navigation.page).toEqual<Page>({ kind: 'home' });
  });
});

describe('Navigator meetings', () => {
  it('state and title follow the live call, the library and the calendar', () => {
    const context = fakeContext([ofEvent, saved]);
    const { navigation, live } = context;
    const liveMeeting = { kind: 'live' } as const;
    expect([navigation.state(liveMeeting), navigation.title(liveMeeting)]).toEqual([{ kind: 'empty' }, 'New note']);

    live.set({ status: { kind: 'preparing', step: 'Connecting to speech' } });
    expect([navigation.state(liveMeeting).kind, navigation.title(liveMeeting)]).toEqual(['live', 'New note']);
    live.set({ brief: 'Pricing talk. More.', callTitle: 'Pricing talk' });
    expect(navigation.title(liveMeeting)).toBe('Pricing talk');
    live.set({ event });
    expect(navigation.title(liveMeeting)).toBe('Acme sync');
    expect(navigation.state({ kind: 'event', event })).toEqual({ kind: 'live' });

    live.set({ status: { kind: 'idle' }, event: undefined, pendingCallID: 'C9' });
    expect(navigation.state({ kind: 'call', id: 'C9' })).toEqual({ kind: 'live' });
    live.set({ pendingCallID: undefined, lastSavedCall: saved });
    expect(navigation.state(liveMeeting)).toEqual({ kind: 'saved', id: 'C1' });
    expect(navigation.title({ kind: 'call', id: 'gone' })).toBe('Call');

    expect(navigation.state({ kind: 'event', event })).toEqual({ kind: 'saved', id: 'C2' });
    const coming = { ...event, id: 'ev2', title: 'Later' };
    expect(navigation.state({ kind: 'event', event: coming })).toEqual({ kind: 'upcoming', event: coming });
    expect(navigation.phase({ kind: 'event', event: coming })).toBe('before');
  });

  it('chat keys: events by id, the live chat, a saved call by id unless its event has a chat', () => {
    const { navigation, live, library } = fakeContext([saved]);
    const coming = { ...event, id: 'ev2' };
    expect(navigation.chatKey({ kind: 'event', event: coming })).toBe('event:ev2');
    expect(navigation.chatKey({ kind: 'live' })).toBe('live');
    live.set({ status: { kind: 'listening', since: 0 }, event: coming });
    expect(navigation.chatKey({ kind: 'live' })).toBe('event:ev2');
    library.calls = [ofEvent, saved];
    expect(navigation.chatKey({ kind: 'call', id: 'C2' })).toBe('C2');
    // A chat held before the meeting stays the meeting's chat once its call is saved.
    library.calls = [saved];
    navigation.chat({ kind: 'event', event });
    library.calls = [ofEvent, saved];
    live.set({ status: { kind: 'idle' } });
    expect(navigation.chatKey({ kind: 'call', id: 'C2' })).toBe('event:ev1');
  });

  it('a live page open when the call is saved becomes the saved call, with its chat and without the draft', () => {
    const { navigation, live, drafts } = fakeContext();
    live.set({ status: { kind: 'listening', since: 0 } });
    navigation.open({ kind: 'meeting', meeting: { kind: 'live' } });
    const thread = navigation.chat({ kind: 'live' });
    drafts.set('ev1', 'draft');
    const history = navigation.history.length;
    navigation.callSaved({ ...ofEvent, id: 'C7', notes: 'draft' });
    expect(navigation.page).toEqual({ kind: 'meeting', meeting: { kind: 'call', id: 'C7' } });
    expect(navigation.history).toHaveLength(history);
    expect(navigation.chats.get('C7')).toBe(thread);
    expect(navigation.chats.has('live')).toBe(false);
    expect(drafts.text('ev1')).toBe('');
  });

  it('start: an unsaved call only shows the main window; an event brings its brief', async () => {
    const { navigation, live, drafts, adapter } = fakeContext();
    const showMain = vi.spyOn(adapter, 'showMain');
    live.set({ pendingCallID: 'C9' });
    await navigation.start({ kind: 'event', event });
    expect([live.start.mock.calls.length, showMain.mock.calls.length]).toEqual([0, 1]);

    live.set({ pendingCallID: undefined });
    await navigation.start({ kind: 'event', event });
    expect([live.event, live.brief, live.notes]).toEqual([event, 'Walk through the pilot.', '']);
    expect(live.start).toHaveBeenCalledOnce();

    live.set({ brief: '', event: undefined });
    drafts.set('ev1', 'x'.repeat(400));
    await navigation.start({ kind: 'event', event });
    // The draft itself joins the notes in the controller, whichever road the start took.
    expect([live.notes, live.brief.length, drafts.text('ev1').length]).toEqual(['', 300, 400]);
  });
});

describe('Navigator notes of an empty note', () => {
  const liveNote = { kind: 'live' } as const;
  const PRIVATE = 'PRIVATE: Acme budget 40k';

  it('keeps what was typed, through a start that fails, until a saved call holds it', async () => {
    const { navigation, live, drafts } = fakeContext();
    const notified = vi.fn();
    navigation.subscribe(notified);
    navigation.setNotes(liveNote, 'Ask about SSO');
    expect([navigation.state(liveNote).kind, navigation.notes(liveNote)]).toEqual(['empty', 'Ask about SSO']);
    expect(drafts.text(NEW_NOTE_DRAFT)).toBe('Ask about SSO');
    expect(notified).toHaveBeenCalled();

    // Signed out: the start fails and the controller forgets its notes; what was typed while it
    // prepared stays with the note.
    live.start.mockImplementationOnce(async () => {
      live.set({ status: { kind: 'preparing', step: 'Connecting to speech' } });
      expect(navigation.notes(liveNote)).toBe('Ask about SSO');
      navigation.setNotes(liveNote, 'Ask about SSO and seats');
      live.update({ notes: '' });
      live.set({ status: { kind: 'failed', message: 'Sign in to norvu to start recording.' } });
    });
    await navigation.recordNote();
    expect(navigation.notes(liveNote)).toBe('Ask about SSO and seats');

    live.start.mockImplementationOnce(async () => {
      live.set({ status: { kind: 'listening', since: 0 } });
    });
    await navigation.recordNote();
    expect(live.notes).toBe('Ask about SSO and seats');
    // Listening is not saved: a crash now must not lose the note.
    expect(drafts.text(NEW_NOTE_DRAFT)).toBe('Ask about SSO and seats');
    live.set({ status: { kind: 'idle' } });
    navigation.callSaved(
      newCall({ id: 'C5', title: 'Call', startedAt: new Date(0), notes: 'Ask about SSO and seats!' }),
    );
    expect(navigation.notes(liveNote)).toBe('');
  });

  it.each([
    ['the side panel, the shortcut or a detected call', (n: Navigator) => n.start({ kind: 'live' }), 'Panel note'],
    ['a meeting', (n: Navigator) => n.start({ kind: 'event', event }), 'Panel note'],
    ["the note page's own button", (n: Navigator) => n.recordNote(), `Panel note\n\n${PRIVATE}`],
    ['New note again', (n: Navigator) => void n.newNote(), `Panel note\n\n${PRIVATE}`],
  ])("a recording started from %s gets the note page's text only when started there", async (_road, start, notes) => {
    const { navigation, live, drafts } = fakeContext();
    navigation.setNotes(liveNote, PRIVATE);
    live.update({ notes: 'Panel note' });
    live.start.mockImplementationOnce(async () => {
      live.set({ status: { kind: 'preparing', step: 'Connecting to speech' } });
    });
    await start(navigation);
    expect(live.notes).toBe(notes);
    // Typed on the live page while it starts: the note page's text is never written over by another call's.
    navigation.setNotes(liveNote, `${live.notes} and more`);
    expect(drafts.text(NEW_NOTE_DRAFT)).toBe(notes === 'Panel note' ? PRIVATE : `${notes} and more`);
  });
});

describe('Navigator drafts of a saved call', () => {
  it.each([
    ["the meeting's draft, held by the notes", 'ev1', 'Before\n\nAsk about SSO\nAfter', ''],
    ["the meeting's draft, changed since the call took it", 'ev1', 'Before\n\nAsk about\nAfter', 'Ask about SSO'],
    ["another meeting's draft", 'ev2', 'Ask about SSO', 'Ask about SSO'],
    ["the note page's text, held by the notes", NEW_NOTE_DRAFT, 'Ask about SSO and more', ''],
    ["the note page's text, not held", NEW_NOTE_DRAFT, 'Other notes', 'Ask about SSO'],
  ])('%s: removed only once the saved call holds it', (_what, key, savedNotes, left) => {
    const { navigation, drafts } = fakeContext();
    drafts.set(key, 'Ask about SSO');
    navigation.callSaved(newCall({ id: 'C7', title: 'Acme sync', startedAt: new Date(0), event, notes: savedNotes }));
    expect(drafts.text(key)).toBe(left);
  });
});
