import { describe, expect, it } from 'vitest';
import type { CallRecord } from '../record';
import { companyDomains, suggestFolder, titleWords } from './folderSuggestion';
import type { FoldersFile } from './foldersFile';
import { callWith, person, testCall } from '../record/testing/calls';

const folders = (dismissed: FoldersFile['dismissed'] = {}): FoldersFile => ({
  folders: [
    { id: 'acme', name: 'Acme', icon: 'folder', color: '5BC8D6' },
    { id: 'orion', name: 'Project Orion', icon: 'star', color: '3FB86B' },
  ],
  dismissed,
});

const jane = person('jane@acme.com', 'Jane Roe');
const bob = person('bob@acme.com', 'Bob Lee');

describe('companyDomains', () => {
  it.each([
    [
      'other companies, sorted, without personal or own domains',
      [jane, person('x@Globex.io '), person('y@gmail.com')],
      ['acme.com', 'globex.io'],
    ],
    ['only personal mail domains', [person('a@gmail.com'), person('b@outlook.com')], []],
    ['only colleagues of the user', [person('col@acme.test')], ['acme.test']],
    ['the last "@" of an odd address', [person('"a@b"@corp.example')], ['corp.example']],
    ['attendees without an address', [person(undefined, 'Room 1')], []],
  ])('%s', (_what, attendees, expected) => {
    expect(companyDomains(callWith('c', attendees))).toEqual(expected);
  });
});

describe('titleWords', () => {
  it.each([
    ['Acme weekly sync', ['acme']],
    ['Café Résumé review', ['cafe', 'resume', 'review']],
    ['Q3 2025 plan · Orion/Vega', ['orion', 'plan', 'vega']],
    ['Re: Fwd: Quick chat with you', []],
  ])('%s gives %j', (title, words) => {
    expect(titleWords(title)).toEqual(words);
  });
});

describe('suggestFolder', () => {
  const inAcme = (id: string, attendees = [jane], title = 'Intro'): CallRecord =>
    callWith(id, attendees, { title, folders: ['acme'] });

  it('suggests the folder whose calls share the company domain, scored 1,000 above a title word', () => {
    const calls = [inAcme('a1'), inAcme('a2', [bob]), callWith('new', [person('ceo@acme.com')])];
    expect(suggestFolder(calls[2] as CallRecord, calls, folders())).toMatchObject({
      folder: { id: 'acme' },
      reason: 'acme.com',
      score: 1002,
    });
  });

  it('groups colleagues of the user by their shared domain', () => {
    const colleague = person('ann@acme.test');
    const calls = [inAcme('a1', [colleague]), inAcme('a2', [colleague]), callWith('new', [colleague])];
    expect(suggestFolder(calls[2] as CallRecord, calls, folders())?.reason).toBe('acme.test');
  });

  it('needs at least two matching calls in a folder with at least two calls', () => {
    const calls = [
      testCall('o1', { title: 'Orion kickoff', folders: ['orion'] }),
      testCall('o2', { title: 'Budget review', folders: ['orion'] }),
      testCall('new', { title: 'Orion budget' }),
    ];
    expect(suggestFolder(calls[2] as CallRecord, calls, folders())).toBeUndefined();
    const more = [...calls, testCall('o3', { title: 'Orion demo', folders: ['orion'] })];
    expect(suggestFolder(calls[2] as CallRecord, more, folders())).toMatchObject({ reason: 'orion', score: 2 });
  });

  it('takes personal mail domains for no company', () => {
    const mail = person('a@gmail.com');
    const calls = [inAcme('a1', [mail]), inAcme('a2', [mail]), callWith('new', [mail])];
    expect(suggestFolder(calls[2] as CallRecord, calls, folders())).toBeUndefined();
  });

  it('skips folders that hold the call or were dismissed for it, and calls whose dismissals are unreadable', () => {
    const calls = [inAcme('a1'), inAcme('a2'), callWith('new', [jane])];
    const call = calls[2] as CallRecord;
    expect(suggestFolder(call, calls, folders({ new: ['acme'] }))).toBeUndefined();
    expect(suggestFolder(call, calls, folders({ new: 'acme' }))).toBeUndefined();
    expect(suggestFolder({ ...call, folders: ['acme'] }, calls, folders())).toBeUndefined();
    expect(suggestFolder(call, calls, folders({ other: ['acme'] }))?.folder.id).toBe('acme');
  });

  it('lets the first folder win a tie and never suggests an unusable folder entry', () => {
    const file: FoldersFile = { folders: [{ id: 'ghost' }, ...folders().folders], dismissed: {} };
    const calls = [
      inAcme('a1', [jane]),
      inAcme('a2', [jane]),
      callWith('o1', [jane], { folders: ['orion', 'ghost'] }),
      callWith('o2', [jane], { folders: ['orion', 'ghost'] }),
      callWith('new', [jane]),
    ];
    expect(suggestFolder(calls[4] as CallRecord, calls, file)?.folder.id).toBe('acme');
  });
});
