import { describe, expect, it } from 'vitest';
import { matchMeetings, matchPeopleAndCompanies } from './quickFind';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';

const day = (n: number): Date => new Date(Date.UTC(2025, 2, n, 15));

const dana = person('dana@globex.io', 'Dana Kim');
const lee = person('LEE@Initech.test', 'Lee Park');
const room = person('c_188@resource.calendar.google.com', 'Board room');
const friend = person('pat@gmail.com', 'Pat');
const colleague = person('ann@acme.test', 'Ann Colleague');

const upcoming = [
  testEvent('later', { title: 'Globex pricing', start: day(10), attendees: [me(), dana, room] }),
  testEvent('sooner', { title: 'Initech intro', start: day(8), attendees: [me(), lee, friend, colleague] }),
  testEvent('recorded', { title: 'Globex kickoff', start: day(1), attendees: [me(), dana] }),
];
const calls = [
  callWith('old', [dana], { title: 'Globex kickoff', startedAt: day(1), notes: 'Budget talk' }),
  callWith('new', [lee], { title: 'Initech demo', startedAt: day(3) }),
];
calls[0] = { ...calls[0], event: upcoming[2] } as (typeof calls)[0];

describe('matchMeetings', () => {
  it.each([
    ['globex', ['event:later', 'call:old']],
    ['GLOBEX  pricing', ['event:later']],
    ['budget', ['call:old']],
    ['lee@initech', ['event:sooner', 'call:new']],
    ['initech', ['event:sooner', 'call:new']],
    ['   ', []],
    ['globex zebra', []],
  ])('%j finds %j', (query, found) => {
    const matches = matchMeetings(query, calls, upcoming);
    expect(matches.map((m) => (m.kind === 'event' ? `event:${m.event.id}` : `call:${m.call.id}`))).toEqual(found);
  });

  it('answers at most eight, events first', () => {
    const many = Array.from({ length: 6 }, (_, i) => testEvent(`e${i}`, { title: 'Sync', start: day(20 + i) }));
    const saved = Array.from({ length: 6 }, (_, i) => testCall(`c${i}`, { title: 'Sync', startedAt: day(i + 1) }));
    const matches = matchMeetings('sync', saved, many);
    expect(matches.map((m) => (m.kind === 'event' ? m.event.id : m.call.id))).toEqual([
      ...Array.from({ length: 6 }, (_, i) => `e${i}`),
      'c5',
      'c4',
    ]);
    expect(matchMeetings('sync', saved, []).map((m) => (m.kind === 'call' ? m.call.id : ''))).toEqual([
      'c5',
      'c4',
      'c3',
      'c2',
      'c1',
      'c0',
    ]);
    expect(matchMeetings('sync', saved, [...many, ...many]).every((m) => m.kind === 'event')).toBe(true);
  });
});

describe('matchPeopleAndCompanies', () => {
  it('lists each person once and only outside companies, without rooms, mailboxes or the user', () => {
    const found = matchPeopleAndCompanies('', calls, upcoming);
    expect(found.people).toEqual([
      { name: 'Lee Park', email: 'LEE@Initech.test' },
      { name: 'Pat', email: 'pat@gmail.com' },
      { name: 'Ann Colleague', email: 'ann@acme.test' },
    ]);
    expect(found.companies).toEqual(['initech.test', 'globex.io']);
  });

  it.each([
    ['glob', [{ name: 'Dana Kim', email: 'dana@globex.io' }], ['globex.io']],
    ['park initech', [{ name: 'Lee Park', email: 'LEE@Initech.test' }], []],
    ['acme', [{ name: 'Ann Colleague', email: 'ann@acme.test' }], []],
  ])('%j matches %j and %j', (query, people, companies) => {
    expect(matchPeopleAndCompanies(query, calls, upcoming)).toEqual({ people, companies });
  });

  it('names a person without a name by the address, and keeps four people when asked', () => {
    const people = ['a', 'b', 'c', 'd', 'e'].map((n) => person(`${n}@x.test`));
    const event = testEvent('crowd', { attendees: [me(), ...people] });
    const found = matchPeopleAndCompanies('x.test', [], [event]);
    expect(found.people.map((p) => p.name)).toEqual(['a@x.test', 'b@x.test', 'c@x.test', 'd@x.test']);
  });
});
