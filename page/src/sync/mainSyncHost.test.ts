// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { WriteHold } from '../foundation/writeHold';
import { ServerError } from '../foundation/serverApi';
import { TEMPLATE_FILES } from '../library/knowledge';
import { mainSyncHost, type SyncedStores } from './mainSyncHost';
import { MemoryPrefs } from './testing/memoryHost';

function host(settings?: string) {
  const files = new MemoryFiles(settings === undefined ? {} : { 'settings.json': settings });
  const prefs = new MemoryPrefs();
  const tokenRejected = vi.fn();
  const stores = {
    holdWrites: vi.fn(async () => undefined),
    releaseWrites: vi.fn(),
    removeCall: vi.fn(async () => undefined),
    reloadCalls: vi.fn(async () => undefined),
    reloadFolders: vi.fn(async () => undefined),
    reloadKnowledge: vi.fn(async () => undefined),
    reloadDrafts: vi.fn(async () => undefined),
  } satisfies SyncedStores;
  const made = mainSyncHost({
    files,
    api: { syncPush: vi.fn(), syncPull: vi.fn() },
    auth: { token: 'nrv_x', me: { email: null }, tokenRejected },
    prefs,
    busy: () => false,
    stores,
  });
  return { made, files, prefs, stores, tokenRejected };
}

describe('the main page host', () => {
  it('writes the profile into settings.json, keeping other keys, and only when it differs', async () => {
    const { made, files, prefs } = host('{"theme":"dark","profileRole":"old"}');
    prefs.set('profileName', 'Ann');
    await made.beforePass();
    expect(files.files.get('settings.json')).toBe('{\n  "theme": "dark",\n  "profileName": "Ann"\n}');
    const writes = files.log.length;
    await made.beforePass();
    expect(files.log.length).toBe(writes);
  });

  it('takes the profile from settings.json; not JSON reads as empty', async () => {
    const { made, files, prefs } = host('{"profileName":"Bo","notesLanguage":7}');
    prefs.set('notesLanguage', 'de');
    await made.settingsReplaced({ keepLocalProfile: false });
    expect(prefs.prefs).toMatchObject({ profileName: 'Bo', notesLanguage: '' });
    files.seed('settings.json', 'not json');
    prefs.set('profileRole', 'Lead');
    await made.settingsReplaced({ keepLocalProfile: true });
    expect(prefs.prefs).toMatchObject({ profileName: 'Bo', profileRole: 'Lead' });
  });

  it('has no session without an address, and words errors as codes', () => {
    const { made, tokenRejected } = host();
    expect(made.session()).toBeUndefined();
    expect(made.errorCode(new ServerError(0, ''))).toBe('network');
    expect(made.errorCode(new ServerError(200, 'bad_response'))).toBe('bad_response');
    expect(tokenRejected).not.toHaveBeenCalled();
    expect(made.errorCode(new ServerError(401, 'unauthorized'))).toBe('http_401');
    expect(tokenRejected).toHaveBeenCalledOnce();
    expect(made.errorCode(new Error('sync_pull_stuck'))).toBe('local');
  });

  it('reloads the stores whose files changed', () => {
    const { made, stores } = host();
    made.applied({ calls: false, files: ['drafts.json', 'settings.json'] });
    expect([stores.reloadDrafts, stores.reloadKnowledge, stores.reloadCalls].map((f) => f.mock.calls.length)).toEqual([
      1, 0, 0,
    ]);
    made.applied({ calls: true, files: ['folders.json'] });
    expect([stores.reloadCalls, stores.reloadFolders, stores.reloadKnowledge].map((f) => f.mock.calls.length)).toEqual([
      1, 1, 1,
    ]);
  });

  it('knows an untouched pack template only inside a pack', () => {
    const { made } = host();
    const template = TEMPLATE_FILES[0]!;
    expect(made.untouched(`knowledge/Sales/${template.name}`, template.text)).toBe(true);
    expect(made.untouched(`knowledge/Sales/${template.name}`, `${template.text}!`)).toBe(false);
    expect(made.untouched(template.name, template.text)).toBe(false);
  });

  it('lets the interview stores finish a save through the hold before holding', async () => {
    const { made, files, stores } = host();
    const hold = new WriteHold();
    const held = hold.wrap(files);
    Object.assign(stores, {
      holdWrites: () => hold.hold(),
      suspendInterview: () => held.writeText('interview.json', '{}'),
    });
    await made.beforeAccountMove();
    expect(files.files.get('interview.json')).toBe('{}');
    expect(hold.held).toBe(true);
  });
});
