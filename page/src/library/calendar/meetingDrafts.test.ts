import { describe, expect, it } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { ACCOUNT_ITEMS, type CalendarEvent, NEW_NOTE_FILE } from '../record';
import { DraftsStore } from './draftsStore';
import { instanceKey, MeetingDrafts } from './meetingDrafts';

const at = (day: number): Pick<CalendarEvent, 'start' | 'end'> => ({
  start: new Date(Date.UTC(2026, 2, day, 15)),
  end: new Date(Date.UTC(2026, 2, day, 16)),
});
const weekly = (day: number): CalendarEvent => ({ id: 'weekly', title: 'Weekly', attendees: [], ...at(day) });

function draftsOver(initial: Record<string, string>, listed: CalendarEvent[] = []) {
  const files = new MemoryFiles(initial);
  const drafts = new MeetingDrafts(new DraftsStore(files), new DraftsStore(files, NEW_NOTE_FILE), () => listed);
  const file = (path: string) => JSON.parse(files.files.get(path) ?? 'null') as unknown;
  return { files, drafts, file, listed };
}

describe('the New note', () => {
  it('takes the text an earlier version kept among the drafts once, and never one that came later', async () => {
    const { drafts, file, files } = draftsOver({ 'drafts.json': '{"norvu:new-note":"Mine","ev1":"Agenda"}' });
    await drafts.load();
    expect(drafts.noteText()).toBe('Mine');
    await drafts.flush();
    expect([file('new-note.json'), file('drafts.json')]).toEqual([{ text: 'Mine' }, { ev1: 'Agenda' }]);

    // Another device of the account, on an earlier version, backs up its own note among its drafts.
    files.files.set('drafts.json', '{"norvu:new-note":"The laptop\'s note","ev1":"Agenda"}');
    const again = draftsOver(Object.fromEntries(files.files)).drafts;
    await again.load();
    expect(again.noteText()).toBe('Mine');
    const odd: CalendarEvent = { id: 'norvu:new-note', title: 'Odd id', attendees: [], ...at(10) };
    expect(again.text(odd)).toBe('');
  });

  it("is the account's: another account signed in here never sees it, and it is back when the first returns", async () => {
    const { drafts, files } = draftsOver({});
    await drafts.load();
    drafts.setNote('Ann only');
    await drafts.flush();
    const park = async (from: (item: string) => string, to: (item: string) => string) => {
      for (const item of ACCOUNT_ITEMS) await files.move(from(item), to(item));
      await drafts.load();
    };
    await park(
      (item) => item,
      (item) => `.accounts/ann/${item}`,
    );
    expect(drafts.noteText()).toBe('');
    await park(
      (item) => `.accounts/ann/${item}`,
      (item) => item,
    );
    expect(drafts.noteText()).toBe('Ann only');
  });
});

describe('drafts of listed meetings', () => {
  it('an instance no longer listed leaves its draft to the first listed instance of its id', async () => {
    const gone = weekly(9);
    const { drafts, listed } = draftsOver({
      'drafts.json': JSON.stringify({
        [instanceKey(gone)]: 'Left from Monday',
        [instanceKey(weekly(17))]: 'Next week',
      }),
    });
    await drafts.load();
    listed.push(weekly(10), weekly(17));
    expect([drafts.text(weekly(10)), drafts.text(weekly(17))]).toEqual(['Left from Monday', 'Next week']);
    drafts.set(weekly(10), 'Left from Monday, and more');
    await drafts.flush();
    expect(drafts.meetings.notes).toEqual({
      [instanceKey(weekly(10))]: 'Left from Monday, and more',
      [instanceKey(weekly(17))]: 'Next week',
    });
  });

  it('lets go of what a recording took only when it is unchanged, and gives a failed start its notes back', async () => {
    const { drafts, file } = draftsOver({
      'drafts.json': '{"ev1":"Agenda","ev2":"Other"}',
      'new-note.json': '{"text":"Note"}',
    });
    await drafts.load();
    const ev1: CalendarEvent = { id: 'ev1', title: 'One', attendees: [], ...at(10) };
    const ev2: CalendarEvent = { ...ev1, id: 'ev2' };
    const { text, taken } = drafts.take(ev1, true);
    expect([text, taken]).toEqual(['Agenda\n\nNote', { drafts: { ev1: 'Agenda' }, note: 'Note' }]);
    drafts.setNote('Note, typed again');
    await drafts.settle(taken);
    expect([file('drafts.json'), file('new-note.json')]).toEqual([{ ev2: 'Other' }, { text: 'Note, typed again' }]);

    const second = drafts.take(ev2, false);
    drafts.giveBack(ev2, 'Other, edited while it started', second.taken);
    drafts.giveBack(undefined, 'Typed in the panel', undefined);
    expect([drafts.text(ev2), drafts.noteText()]).toEqual([
      'Other, edited while it started',
      'Note, typed again\n\nTyped in the panel',
    ]);
  });

  it('never lets go of a draft in a file it could not read, so the draft can never join a second call', async () => {
    // A page starts while "drafts.json" cannot be read for a moment, and finds a recovery copy naming a draft.
    const { drafts, files, file } = draftsOver({ 'drafts.json': '{"ev1":"Agenda","ev2":"Other"}' });
    // A New note's file that never reads holds back nothing it was not asked for.
    files.dirs.add(NEW_NOTE_FILE);
    for (let i = 0; i < 2; i++) files.failOnce('readText', 'drafts.json', 'Input/output error (os error 5)');
    await expect(drafts.settle({ drafts: { ev1: 'Agenda' } })).rejects.toThrow();
    expect(file('drafts.json')).toEqual({ ev1: 'Agenda', ev2: 'Other' });
    // Tried again once the file reads: the draft goes, the rest stays.
    await drafts.settle({ drafts: { ev1: 'Agenda' } });
    expect(file('drafts.json')).toEqual({ ev2: 'Other' });
    // A recording took a meeting's draft and the New note's text, whose file never reads: the draft goes.
    drafts.setNote('Mine');
    await expect(drafts.settle({ drafts: { ev2: 'Other' }, note: 'Mine' })).rejects.toThrow();
    expect(file('drafts.json')).toEqual({});
  });
});
