import { describe, expect, it, vi } from 'vitest';
import { type CalendarEvent, type CallRecord, newCall } from '../library/record';
import type { Page } from './navigator';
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

  it('a live page open when the call is saved becomes the saved call, with its chat', () => {
    const { navigation, live } = fakeContext();
    live.set({ status: { kind: 'listening', since: 0 } });
    navigation.open({ kind: 'meeting', meeting: { kind: 'live' } });
    const thread = navigation.chat({ kind: 'live' });
    const history = navigation.history.length;
    navigation.callSaved({ ...ofEvent, id: 'C7' });
    expect(navigation.page).toEqual({ kind: 'meeting', meeting: { kind: 'call', id: 'C7' } });
    expect(navigation.history).toHaveLength(history);
    expect(navigation.chats.get('C7')).toBe(thread);
    expect(navigation.chats.has('live')).toBe(false);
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
    drafts.set(event, 'x'.repeat(400));
    await navigation.start({ kind: 'event', event });
    // The draft itself moves into the notes in the controller, whichever road the start took.
    expect([live.notes, live.brief.length, drafts.text(event).length]).toEqual(['', 300, 400]);
  });
});

describe('Navigator drafts', () => {
  const liveNote = { kind: 'live' } as const;
  const PRIVATE = 'PRIVATE: Acme budget 40k';

  it("keeps the New note's text in a file of its own, out of reach of any event id, and moves it only from its own button", async () => {
    const { navigation, live, files } = fakeContext();
    const odd = { ...event, id: 'norvu:new-note' };
    navigation.setNotes(liveNote, PRIVATE);
    navigation.setNotes({ kind: 'event', event: odd }, 'Agenda of the odd meeting');
    await navigation.drafts.flush();
    expect(JSON.parse(files.files.get('new-note.json') ?? '')).toEqual({ text: PRIVATE });
    expect(Object.values(JSON.parse(files.files.get('drafts.json') ?? ''))).toEqual(['Agenda of the odd meeting']);
    expect([navigation.notes(liveNote), navigation.notes({ kind: 'event', event: odd })]).toEqual([
      PRIVATE,
      'Agenda of the odd meeting',
    ]);
    await navigation.start({ kind: 'live' });
    await navigation.recordNote();
    expect(live.start.mock.calls).toEqual([[{}], [{ note: true }]]);
  });

  it('gives each listed meeting a draft of its own, and keeps the drafts stored under an id readable', async () => {
    const { navigation, calendar, files, library } = fakeContext();
    const today = { ...event, id: 'weekly' };
    const tomorrow = { ...today, start: new Date('2026-03-11T15:00:00Z'), end: new Date('2026-03-11T15:30:00Z') };
    const page = (e: CalendarEvent) => ({ kind: 'event' as const, event: e });
    // Stored before instances were told apart: it belongs to the meeting whose id is its own, or to the
    // first instance of a shared id.
    files.files.set('drafts.json', JSON.stringify({ ev1: 'Own id', weekly: 'Typed for the series' }));
    await navigation.drafts.load();
    expect(navigation.notes(page(event))).toBe('Own id');
    calendar.set([event, today, tomorrow]);
    expect([navigation.notes(page(today)), navigation.notes(page(tomorrow))]).toEqual(['Typed for the series', '']);

    navigation.setNotes(page(tomorrow), "Tomorrow's agenda");
    navigation.setNotes(page(event), 'Own id, edited');
    expect([navigation.notes(page(today)), navigation.notes(page(tomorrow))]).toEqual([
      'Typed for the series',
      "Tomorrow's agenda",
    ]);
    await navigation.drafts.flush();
    expect(JSON.parse(files.files.get('drafts.json') ?? '')).toEqual({
      ev1: 'Own id, edited',
      weekly: 'Typed for the series',
      '["weekly","2026-03-11T15:00:00.000Z"]': "Tomorrow's agenda",
    });
    // Today's call saved: tomorrow's page still shows its own draft, not today's call.
    library.calls = [{ ...ofEvent, id: 'C3', event: today }];
    expect(navigation.state(page(today))).toEqual({ kind: 'saved', id: 'C3' });
    expect(navigation.state(page(tomorrow)).kind).toBe('upcoming');
  });
});
