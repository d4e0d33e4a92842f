import { describe, expect, it } from 'vitest';
import { type Attendee, type CalendarEvent, type CallRecord, newCall } from '../../library/record';
import { itemGroups } from './ActionItemsPage';
import { callMetaLine, ownerDueText, transcriptTurns } from './call/callText';
import { isSendKey } from './chat/ChatField';
import { eventDays } from './home/ComingUpCalendar';
import { attendeesText } from './home/RecentCalls';
import { DayLabel, type RecentList, newDayCache, recentList } from './home/recentList';
import { showsSetup } from './home/SetupChecklist';
import { parseAlternates } from './knowledge/CardsEditor';
import { dataFolderText } from '../appInfo';
import { firstOpened } from './knowledge/KnowledgePage';
import { attendeeChipText } from './meeting/MeetingChips';

const me: Attendee = { name: 'Alex', email: 'alex@example.com', isMe: true };
const person = (name: string): Attendee => ({ name, email: `${name.toLowerCase()}@acme.example`, isMe: false });
const at = (day: number, hour: number, minute = 0) => new Date(2026, 11, day, hour, minute);

/** The list's days, each with its calls' ids, checking that every item points at its own day's label. */
function days({ items, dayOf }: RecentList): [string, string[]][] {
  const out: [string, string[]][] = [];
  items.forEach((item, index) => {
    if (item instanceof DayLabel) out.push([item.label, []]);
    else out[out.length - 1]?.[1].push(item.id);
    expect(items[dayOf[index] as number]).toBe(items.findLast((other, at) => at <= index && other instanceof DayLabel));
  });
  return out;
}

function event(id: string, start: Date, minutes: number, attendees: Attendee[] = [me]): CalendarEvent {
  return { id, title: id, start, end: new Date(start.getTime() + minutes * 60_000), attendees };
}

function call(id: string, start: Date, fields: Partial<CallRecord> = {}): CallRecord {
  return { ...newCall({ title: id, startedAt: start }), id, ...fields };
}

describe('texts of the library pages', () => {
  it.each([
    [[], 'Me'],
    [[person('Dana')], 'Dana'],
    [[person('Dana'), person('Sam'), person('Jo')], 'Dana, Sam, Jo'],
    [[person('Dana'), person('Sam'), person('Jo'), person('Kim'), person('Lee')], 'Dana, Sam, Jo & 2 others'],
  ])('recent call attendees %#', (others, text) => {
    const record = call('c', at(13, 9), { event: event('e', at(13, 9), 30, [me, ...others]) });
    expect(attendeesText(record)).toBe(text);
  });

  it.each([
    [[], { text: 'Me', tooltip: '' }],
    [[me], { text: 'Me', tooltip: 'Alex' }],
    [[me, person('Dana'), person('Sam')], { text: 'Dana, Sam', tooltip: 'Alex, Dana, Sam' }],
    [[me, person('Dana'), person('Sam'), person('Jo')], { text: 'Dana, Sam +1', tooltip: 'Alex, Dana, Sam, Jo' }],
  ])('meeting chip of attendees %#', (attendees, chip) => {
    expect(attendeeChipText(event('e', at(14, 9), 30, attendees))).toEqual(chip);
  });

  it('groups calls newest first under day labels, and coming events by day, ended ones left out', () => {
    const now = at(14, 12);
    const calls = [call('a', at(12, 9)), call('b', at(14, 8)), call('c', at(13, 17)), call('d', at(14, 10))];
    expect(days(recentList(calls, now))).toEqual([
      ['Today', ['d', 'b']],
      ['Yesterday', ['c']],
      ['Saturday, Dec 12', ['a']],
    ]);
    // Kept from one grouping to the next, the days' labels still move on with the day.
    const kept = newDayCache();
    const labels = (when: Date) => days(recentList(calls, when, kept)).map(([label]) => label);
    expect(labels(now)).toEqual(['Today', 'Yesterday', 'Saturday, Dec 12']);
    expect(labels(at(15, 9))).toEqual(['Yesterday', 'Sunday, Dec 13', 'Saturday, Dec 12']);
    const events = [
      event('tomorrow', at(15, 9), 30),
      event('ended', at(14, 10), 30),
      event('under way', at(14, 11, 45), 30),
      event('later', at(14, 15), 30),
    ];
    expect(eventDays(events, now).map((day) => [day.day.getDate(), day.events.map((e) => e.id)])).toEqual([
      [14, ['under way', 'later']],
      [15, ['tomorrow']],
    ]);
    expect(eventDays(events, now, 1).flatMap((day) => day.events.map((e) => e.id))).toEqual(['under way']);
  });

  it('groups a list that grew or changed through a kept cache as it groups it afresh', () => {
    const now = at(14, 12);
    const [a, b, c, d, e, f] = [
      call('a', at(14, 10)),
      call('b', at(14, 8)),
      call('c', at(13, 17)),
      call('d', at(13, 9)),
      call('e', at(12, 9)),
      call('f', at(11, 9)),
    ];
    const steps: [string, CallRecord[]][] = [
      ['first', [a]],
      ['grown on the same day', [a, b]],
      ['grown past it', [a, b, c, d]],
      ['grown by days', [a, b, c, d, e, f]],
      ['changed in the middle', [a, c, d, e, f]],
      ['a newer call at the top', [call('z', at(14, 11)), a, c, d, e, f]],
      ['out of order', [f, a, e]],
      ['back in order after it', [a, e, f]],
      ['shorter', [a]],
      ['empty', []],
    ];
    const kept = newDayCache();
    for (const [, calls] of steps) expect(days(recentList(calls, now, kept))).toEqual(days(recentList(calls, now)));
  });

  it.each([
    ['forward', 2025, 2, 30],
    ['back', 2025, 9, 26],
  ])('keeps each call under its own local day when the clocks go %s', (_, year, month, day) => {
    const before = process.env.TZ;
    process.env.TZ = 'Europe/Berlin';
    try {
      const on = (date: number, hour: number, minute = 0) => new Date(year, month, date, hour, minute);
      const calls = [on(day + 1, 0, 30), on(day, 23, 30), on(day, 12), on(day, 1), on(day, 0, 0), on(day - 1, 23, 59)];
      const list = recentList(
        calls.map((start, i) => call(`c${i}`, start)),
        on(day + 1, 12),
      );
      expect(days(list).map(([, ids]) => ids)).toEqual([['c0'], ['c1', 'c2', 'c3', 'c4'], ['c5']]);
    } finally {
      process.env.TZ = before;
    }
  });

  it('writes the call page meta line, owners and transcript turns', () => {
    const start = at(14, 14);
    const record = call('c', start, {
      endedAt: new Date(start.getTime() + 32 * 60_000),
      app: 'Zoom',
      lines: [
        { speaker: 'them', text: 'Hi.', at: new Date(start.getTime() + 5_000) },
        { speaker: 'them', text: 'How much?', at: new Date(start.getTime() + 9_000) },
        { speaker: 'you', text: 'It depends.', at: new Date(start.getTime() + 75_000) },
      ],
    });
    expect(callMetaLine(record)).toBe('Monday, December 14 · 2:00 PM · 32 min · Zoom');
    expect(callMetaLine(call('n', start))).toBe('Monday, December 14 · 2:00 PM');
    expect(transcriptTurns(record)).toEqual([
      { speaker: 'them', at: '0:05', text: 'Hi. How much?' },
      { speaker: 'you', at: '1:15', text: 'It depends.' },
    ]);
    const item = { id: 'i', text: 't', done: false };
    expect(ownerDueText({ ...item, owner: 'me', due: 'Fri' })).toBe('You · due Fri');
    expect(ownerDueText({ ...item, owner: 'them' })).toBe('Them');
    expect(ownerDueText({ ...item, owner: 'Dana', due: 'Mon' })).toBe('Dana · due Mon');
    expect(ownerDueText({ ...item, due: 'Mon' })).toBe('due Mon');
  });

  it('keeps a ticked action item on the page it was ticked on', () => {
    const summary = (done: boolean[]) => ({
      overview: '',
      keyPoints: [],
      decisions: [],
      followUps: [],
      generatedAt: at(14, 9),
      actionItems: done.map((d, i) => ({ id: `i${i}`, text: `item ${i}`, done: d })),
    });
    const shown = new Set<string>();
    const before = [call('a', at(14, 9), { summary: summary([false, true]) }), call('b', at(13, 9))];
    expect(itemGroups(before, shown).map((g) => [g.call.id, g.ids])).toEqual([['a', ['i0']]]);
    const after = [call('a', at(14, 9), { summary: summary([true, true]) })];
    expect(itemGroups(after, shown).map((g) => [g.call.id, g.ids])).toEqual([['a', ['i0']]]);
    expect(itemGroups(after, new Set()).length).toBe(0);
  });

  it.each([
    ['a | b ||', ['a', 'b']],
    ['  one  ', ['one']],
    ['|||', []],
  ])('alternates %j', (text, list) => {
    expect(parseAlternates(text)).toEqual(list);
  });

  it.each([
    ['/home/alex/.local/share/Norvu', '/home/alex', '~/.local/share/Norvu/knowledge'],
    ['/root/.local/share/Norvu/', '/root/', '~/.local/share/Norvu/knowledge'],
    ['/srv/users/alex/.local/share/Norvu', '/srv/users/alex', '~/.local/share/Norvu/knowledge'],
    ['/home/alexander/.local/share/Norvu', '/home/alex', '/home/alexander/.local/share/Norvu/knowledge'],
    ['/home/alex/.local/share/Norvu', '', '/home/alex/.local/share/Norvu/knowledge'],
    ['/data/Norvu', '/', '/data/Norvu/knowledge'],
    ['', '/home/alex', 'your data folder'],
  ])('knowledge folder of %j under the home %j', (dataDir, homeDir, text) => {
    expect(dataFolderText(dataDir, homeDir, 'knowledge')).toBe(text);
  });

  it('opens the asked-for file first, then the cards, the last file, product.md, the first', () => {
    const files = ['about-me.md', 'instructions.md', 'product.md'];
    expect(firstOpened(files, { focusFile: 'about-me.md', focusCards: true })).toEqual({
      kind: 'file',
      name: 'about-me.md',
    });
    expect(firstOpened(files, { focusFile: 'gone.md', focusCards: true })).toEqual({ kind: 'cards' });
    expect(firstOpened(files, { focusCards: false, previous: 'instructions.md' })).toEqual({
      kind: 'file',
      name: 'instructions.md',
    });
    expect(firstOpened(files, { focusCards: false, previous: 'gone.md' })).toEqual({
      kind: 'file',
      name: 'product.md',
    });
    expect(firstOpened(['a.md', 'b.md'], { focusCards: false })).toEqual({ kind: 'file', name: 'a.md' });
    expect(firstOpened([], { focusCards: false })).toEqual({ kind: 'cards' });
  });

  it.each([
    ['', true, 3, false],
    ['?setup', true, 3, true],
    ['', false, 3, true],
    ['', true, 0, true],
  ])('setup card for %j, signed in %s, %i calls', (search, signedIn, calls, shown) => {
    expect(showsSetup(search, signedIn, calls)).toBe(shown);
  });

  it.each([
    [{ key: 'Enter', shiftKey: false, composing: false }, true],
    [{ key: 'Enter', shiftKey: true, composing: false }, false],
    [{ key: 'Enter', shiftKey: false, composing: true }, false],
    [{ key: 'a', shiftKey: false, composing: false }, false],
  ])('chat field send key %j', ({ key, shiftKey, composing }, sends) => {
    expect(isSendKey({ key, shiftKey, nativeEvent: { isComposing: composing } as unknown as KeyboardEvent })).toBe(
      sends,
    );
  });
});
