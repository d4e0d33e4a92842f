import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import type { InterviewCopilot } from './interviewCopilot';
import { parseSession } from './interviewSession';
import { SessionSaver, type SessionCollector } from './sessionSaver';
import { emptySpokenAnswer } from './spokenAnswer';
import { approvedFiles, fakeCollector, filledCopilot } from './testing/sessionFixtures';
import { CopilotHarness } from './testing/copilotHarness';

const ID = '2026-03-01-101500-screen';

function saverOver(
  options: { copilot?: InterviewCopilot; collector?: SessionCollector; keep?: boolean; busy?: boolean } = {},
) {
  const files = new MemoryFiles({ [`calls/${ID}/call.json`]: '{}' });
  const commands: string[] = [];
  const adapter = Object.assign(Object.create(files) as MemoryFiles, {
    readText: (path: string) => {
      commands.push(`read ${path}`);
      return files.readText(path);
    },
    clearRepoScreens: vi.fn(async (id: string) => {
      commands.push(`clear ${id}`);
    }),
    showInterview: vi.fn(async () => undefined),
  });
  const copilot = options.copilot ?? filledCopilot();
  const collector = options.collector ?? fakeCollector();
  let busy = options.busy ?? false;
  const saver = new SessionSaver({
    files: adapter,
    copilot,
    collector,
    keepScreenshots: () => options.keep ?? true,
    callInProgress: () => busy,
  });
  return { files, adapter, commands, saver, copilot, collector, setBusy: (on: boolean) => (busy = on) };
}

describe('SessionSaver.save', () => {
  it('writes the golden session with its screenshots', async () => {
    const { files, saver, commands } = saverOver();
    await saver.save(ID);
    expect(commands).toEqual([`read calls/${ID}/call.json`, `clear ${ID}`]);
    expect(files.log).toEqual([
      ...['1-1', '1-2', '2-1', '2-2', '3-1', '3-2'].map((n) => `write calls/${ID}/interview-${n}.jpg`),
      `write calls/${ID}/repo-1.jpg`,
      `write calls/${ID}/interview.json`,
    ]);
    expect(files.files.get(`calls/${ID}/interview-2-1.jpg`)).toBe('jpeg:s3');
    await expect(files.files.get(`calls/${ID}/interview.json`)).toMatchFileSnapshot('./fixtures/session-kept.json');
    expect(saver.pending.size).toBe(0);
  });

  it('with keepScreenshots off: empty screenshot lists, no source, no pictures; reopens without repository', async () => {
    const { files, saver, copilot, collector } = saverOver({ keep: false });
    await saver.save(ID);
    expect(files.log).toEqual([`write calls/${ID}/interview.json`]);
    const text = files.files.get(`calls/${ID}/interview.json`) ?? '';
    await expect(text).toMatchFileSnapshot('./fixtures/session-plain.json');
    const session = parseSession(text);
    expect(session.repository).toEqual({ files: approvedFiles.map(({ path, lineCount }) => ({ path, lineCount })) });
    expect(saver.open(session)).toBe(true);
    expect(collector.reset).toHaveBeenCalled();
    expect(collector.restore).not.toHaveBeenCalled();
    expect(copilot.tabs.map((tab) => tab.setup.id)).toEqual(['code-1', 'code-2', 'talk-1']);
    expect(copilot.solutions.get('code-1')?.versions.map((v) => [v.guide.file, v.sourceScreenshotCount])).toEqual([
      ['a = 1', 2],
      ['a = 2', 2],
    ]);
  });

  it('saves only answered turns: a failed and a cancelled turn are left out, a cut one keeps what is missing', async () => {
    const { files, saver } = saverOver();
    await saver.save(ID);
    const session = parseSession(files.files.get(`calls/${ID}/interview.json`) ?? '');
    const talk = session.tabs.find((tab) => tab.setup.id === 'talk-1');
    expect(talk?.turns.map((t) => [t.id, t.state])).toEqual([
      ['t1', { kind: 'done' }],
      ['t2', { kind: 'incomplete', missing: ['the summary'] }],
    ]);
    expect(session.tabs[0]?.guides[0]?.at).toBe('2026-03-01T10:15:30Z');
  });

  it('with nothing to save writes no files, but still clears the repository screens', async () => {
    const { files, saver, commands } = saverOver({
      copilot: new CopilotHarness().copilot,
      collector: fakeCollector([]),
    });
    await saver.save(ID);
    expect(commands).toContain(`clear ${ID}`);
    expect(files.log).toEqual([]);
    await expect(saver.flush()).resolves.toBeUndefined();
  });

  it.each(['a/b', '.x', '', 'a\\b', 'x'.repeat(201)])('refuses the id %j before any command', async (id) => {
    const { saver, commands, files } = saverOver();
    expect(() => saver.save(id)).toThrow('Invalid call ID');
    await expect(saver.retry(id)).rejects.toThrow('Invalid call ID');
    await expect(saver.load(id)).rejects.toThrow('Invalid call ID');
    expect(commands).toEqual([]);
    expect(files.log).toEqual([]);
    expect(saver.pending.size).toBe(0);
  });
});

describe('SessionSaver failures and order', () => {
  it('a failed picture leaves the session pending with its error; retry writes it; flush reports until then', async () => {
    const { files, saver } = saverOver();
    files.failOnce('writeText', `calls/${ID}/interview-1-2.jpg`, 'No space left on device (os error 28)');
    await saver.save(ID);
    expect(saver.errors.get(ID)).toBe("Couldn't save the interview session. Try again.");
    expect(files.files.has(`calls/${ID}/interview.json`)).toBe(false);
    await expect(saver.flush()).rejects.toThrow("Couldn't save the interview session.");
    await saver.retry(ID);
    expect(saver.errors.has(ID)).toBe(false);
    expect(files.files.has(`calls/${ID}/interview.json`)).toBe(true);
    await expect(saver.flush()).resolves.toBeUndefined();
  });

  it('a save during a running write waits for it, then writes the newest session; flush waits for both', async () => {
    const { files, saver, copilot } = saverOver({ keep: false });
    const held = files.hold('writeText', `calls/${ID}/interview.json`);
    const first = saver.save(ID);
    await held.reached;
    copilot.tabs[0]!.setup = { ...copilot.tabs[0]!.setup, title: 'Renamed' };
    const second = saver.save(ID);
    const flushed = saver.flush();
    held.release();
    await Promise.all([first, second, flushed]);
    expect(files.log).toEqual([`write calls/${ID}/interview.json`, `write calls/${ID}/interview.json`]);
    expect(parseSession(files.files.get(`calls/${ID}/interview.json`) ?? '').tabs[0]?.setup.title).toBe('Renamed');
  });

  it('never writes outside its call: a call moved away keeps its session pending until it is back', async () => {
    const { files, saver } = saverOver({ keep: false });
    const callFile = `calls/${ID}/call.json`;
    files.files.delete(callFile);
    await saver.save(ID);
    expect(files.log).toEqual([]);
    expect(saver.errors.get(ID)).toBe("Couldn't save the interview session. Try again.");
    files.files.set(callFile, '{}');
    await saver.retry(ID);
    expect(files.log).toEqual([`write calls/${ID}/interview.json`]);
  });

  it('an account switch waits for the running write, holds a retry, and the retry writes only into its own call', async () => {
    const { files, saver } = saverOver({ keep: false });
    const callFile = `calls/${ID}/call.json`;
    files.failOnce('writeText', `calls/${ID}/interview.json`, 'Disk full');
    await saver.save(ID);
    expect(saver.errors.has(ID)).toBe(true);

    // A write is running when the switch begins: the hold ends only after it.
    const running = files.hold('readText', callFile);
    const other = saver.save(ID);
    await running.reached;
    let holding = false;
    const held = saver.hold().then(() => (holding = true));
    await Promise.resolve();
    expect(holding).toBe(false);
    files.failOnce('writeText', `calls/${ID}/interview.json`, 'Disk full');
    running.release();
    await Promise.all([other, held]);
    expect(saver.pending.has(ID)).toBe(true);

    // The account's calls are parked; a retry asked for meanwhile waits, then finds no call to write into.
    files.files.delete(callFile);
    let retried = false;
    const asked = saver.retry(ID).then(() => (retried = true));
    await Promise.resolve();
    expect(retried).toBe(false);
    saver.release();
    await asked;
    expect(saver.pending.has(ID)).toBe(true);
    expect(files.paths().filter((path) => path.startsWith('calls/'))).toEqual([]);

    // The account is back: the retry lands in its own call.
    files.files.set(callFile, '{}');
    await saver.retry(ID);
    expect(saver.pending.has(ID)).toBe(false);
    expect(files.files.has(`calls/${ID}/interview.json`)).toBe(true);
  });
});

describe('SessionSaver.load and open', () => {
  it('load waits for the running write and reads what it wrote; no file gives nothing', async () => {
    const { files, saver } = saverOver();
    const held = files.hold('writeText', `calls/${ID}/interview.json`);
    const saving = saver.save(ID);
    await held.reached;
    const loading = saver.load(ID);
    held.release();
    await saving;
    expect((await loading)?.tabs).toHaveLength(3);
    expect(await saver.load('another-call')).toBeUndefined();
  });

  it('reopens tabs, chat, versions and the repository, and shows the window', async () => {
    const { files, saver, adapter } = saverOver();
    await saver.save(ID);
    const session = (await saver.load(ID))!;
    const target = saverOver({ copilot: new CopilotHarness().copilot });
    expect(target.saver.open(session)).toBe(true);
    expect(target.collector.restore).toHaveBeenCalledWith({ files: approvedFiles });
    expect(target.copilot.active).toBe(true);
    expect(target.copilot.selectedID).toBe('code-1');
    expect(target.copilot.tab('talk-1')?.turns.map((t) => t.id)).toEqual(['t1', 't2']);
    expect(target.copilot.solutions.get('code-2')?.versions[0]?.tests).toEqual({ kind: 'notRun' });
    expect(target.adapter.showInterview).toHaveBeenCalled();
    expect(adapter.showInterview).not.toHaveBeenCalled();
    expect(files.log).not.toHaveLength(0);
  });

  it('a chat-only session reopens in the window with interview mode off', () => {
    const chat = new CopilotHarness().copilot.chat;
    const turn = { id: 'c1', question: 'Who spoke?', withScreen: false, state: { kind: 'done' } } as const;
    const saved = {
      setup: chat.setup,
      turns: [{ ...turn, reply: { kind: 'spoken' as const, answer: { ...emptySpokenAnswer, say: 'Anna did.' } } }],
      guides: [],
    };
    const target = saverOver({ copilot: new CopilotHarness().copilot });
    expect(target.saver.open({ tabs: [saved] })).toBe(true);
    expect(target.copilot.active).toBe(false);
    expect(target.copilot.chat.turns.map((t) => t.id)).toEqual(['c1']);
    expect(target.adapter.showInterview).toHaveBeenCalledTimes(1);
  });

  it('does nothing while a finished call is unsaved, so its interview work is kept for its own save', async () => {
    const { saver, copilot, setBusy } = saverOver({ busy: true });
    const before = copilot.tabs;
    expect(saver.canReopen).toBe(false);
    expect(saver.open({ tabs: [] })).toBe(false);
    expect(copilot.tabs).toBe(before);
    setBusy(false);
    expect(saver.canReopen).toBe(true);
  });
});
