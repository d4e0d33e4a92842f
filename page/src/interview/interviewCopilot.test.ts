// Questions, tabs, the tray, listening and new details of the interview copilot.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AiError } from '../model/aiError';
import { copilotTexts } from './copilotTypes';
import type { ModelRequest } from './interviewModelStream';
import { CopilotHarness, gate, guideText, settle, shot } from './testing/copilotHarness';

const SELECTION = JSON.stringify({
  subject: 'Work',
  question: 'q',
  answerability: 'hypothetical',
  facts: [],
  unknown: '',
  tone: 'neutral',
});
const TALK =
  'CONCISE: I would ask the team first.\nMORE: Then ship the smallest fix.\nKIND: general\nSTORY: none\nSUMMARY:\nEXPANDED:';
const SPOKEN = 'SAY: A set keeps it linear.\nMORE: Sorting would cost n log n.\nPOINTS:';

/** Selection stages get a general selection; answers get the given text. */
function grounded(answer: string) {
  return (request: ModelRequest) => (request.stage === 'selection' ? SELECTION : answer);
}

async function solved(h: CopilotHarness): Promise<void> {
  h.replies.push(guideText());
  await h.copilot.ask('Count the distinct values', h.codeTab);
}

afterEach(() => {
  vi.useRealTimers();
});

describe('questions', () => {
  it('a code tab with a solution answers in one request about the file on screen', async () => {
    const h = new CopilotHarness();
    await solved(h);
    h.replies.push(SPOKEN);
    await h.copilot.ask('Why a set?', h.codeTab);
    const request = h.requests.at(-1);
    expect(request).toMatchObject({ model: 'talk-model', maxTokens: 2048, images: [] });
    expect(request?.user).toContain('<solution>');
    const [turn] = h.copilot.tab(h.codeTab)?.turns ?? [];
    expect(turn).toMatchObject({ question: 'Why a set?', state: { kind: 'done' }, reply: { kind: 'spoken' } });
  });

  it('behavioral and chat tabs answer through the two grounded stages', async () => {
    const h = new CopilotHarness();
    h.responder = grounded(TALK);
    await h.copilot.ask('Tell me about a conflict', h.behavioralTab);
    expect(h.requests.map((request) => request.stage)).toEqual(['selection', 'answer']);
    expect(h.requests[1]).toMatchObject({ maxTokens: 4096, model: 'talk-model' });
    const [turn] = h.copilot.tab(h.behavioralTab)?.turns ?? [];
    expect(turn?.state).toEqual({ kind: 'done' });
    expect(turn?.reply.kind === 'talk' && turn.reply.answer.concise).toBe('I would ask the team first.');

    h.responder = grounded(SPOKEN);
    await h.copilot.ask('What did they ask about pricing?', h.copilot.chat.setup.id);
    expect(h.requests[3]).toMatchObject({ stage: 'answer', model: 'main-model', maxTokens: 2048 });
    expect(h.copilot.chat.turns[0]?.state).toEqual({ kind: 'done' });
  });

  it.each([
    ['an empty answer', '', { kind: 'failed', message: copilotTexts.emptyAnswer }],
    [
      'an answer without what to say',
      'SAY:\nMORE: x\nSCRIPT: word for word\nPOINTS:',
      {
        kind: 'incomplete',
        missing: ['what to say'],
      },
    ],
    [
      'a refused request',
      { text: '', error: new AiError(429, 'slow') },
      {
        kind: 'failed',
        message: 'Too many requests for a moment. Try again in a few seconds.',
      },
    ],
  ])('%s ends in its state', async (_name, reply, state) => {
    const h = new CopilotHarness();
    await solved(h);
    h.replies.push(reply);
    await h.copilot.ask('Why a set?', h.codeTab);
    expect(h.copilot.tab(h.codeTab)?.turns[0]?.state).toEqual(state);
  });

  it('a question goes without the screen when its display capture fails', async () => {
    const h = new CopilotHarness();
    await solved(h);
    h.copilot.setUseScreen(true);
    h.captureDisplay.mockRejectedValueOnce(new Error('No display to capture'));
    h.replies.push(SPOKEN, SPOKEN);
    await h.copilot.ask('Why a set?', h.codeTab);
    expect(h.copilot.tab(h.codeTab)?.turns[0]?.withScreen).toBe(false);
    expect(h.requests.at(-1)?.images).toEqual([]);
    await h.copilot.ask('And the memory?', h.codeTab);
    expect(h.copilot.tab(h.codeTab)?.turns[1]?.withScreen).toBe(true);
    expect(h.requests.at(-1)?.images).toHaveLength(1);
  });

  it('a cancelled question shows cancelled and drops its late text; retry asks it anew', async () => {
    const h = new CopilotHarness();
    await solved(h);
    const held = gate();
    h.replies.push({ text: SPOKEN, gate: held.promise });
    const asking = h.copilot.ask('Why a set?', h.codeTab);
    await settle();
    h.copilot.cancelTurn(h.codeTab);
    held.open();
    await asking;
    const tab = h.copilot.tab(h.codeTab);
    expect(tab?.turns[0]).toMatchObject({ state: { kind: 'cancelled' }, reply: { answer: { say: '' } } });
    h.replies.push(SPOKEN);
    await h.copilot.retry(h.codeTab, tab?.turns[0]?.id ?? '');
    await settle();
    expect(tab?.turns).toHaveLength(1);
    expect(tab?.turns[0]?.state).toEqual({ kind: 'done' });
  });

  it('Answer this quotes the newest finished line of theirs, and send asks the draft', async () => {
    const h = new CopilotHarness();
    const chat = h.copilot.chat.setup.id;
    h.copilot.answerThis(chat);
    expect(h.copilot.chat.draft).toBe('');
    h.them('What is your biggest weakness?');
    h.transcript.applyFinal('you', 'Let me think.');
    h.copilot.answerThis(chat);
    expect(h.copilot.chat.draft).toBe('Answer this: "What is your biggest weakness?"');
    h.responder = grounded(SPOKEN);
    h.copilot.send(chat);
    expect(h.copilot.chat.draft).toBe('');
    expect(h.copilot.chat.turns[0]?.question).toBe('Answer this: "What is your biggest weakness?"');
  });
});

describe('tabs', () => {
  it('copies take the first free number; the only tab of a kind stays', () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    c.removeTab(h.behavioralTab);
    expect(c.tabs).toHaveLength(2);
    c.addTab(h.behavioralTab);
    c.addTab(h.behavioralTab);
    const titles = () => c.tabs.map((tab) => tab.setup.title);
    expect(titles()).toEqual(['Code & system design', 'Behavioral', 'Behavioral 2', 'Behavioral 3']);
    expect(c.selectedID).toBe(c.tabs[3]?.setup.id);
    c.removeTab(c.tabs[2]?.setup.id ?? '');
    c.addTab(c.tabs[0]?.setup.id ?? '');
    c.addTab(h.behavioralTab);
    expect(titles()).toEqual([
      'Code & system design',
      'Behavioral',
      'Behavioral 3',
      'Code & system design 2',
      'Behavioral 2',
    ]);
    c.addTab(c.chat.setup.id);
    expect(c.tabs).toHaveLength(5);
  });

  it('interview mode shows the tabs, else the chat tab alone', () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    expect(c.shown).toEqual([c.chat]);
    c.select(h.codeTab);
    expect(c.selected).toBe(c.chat);
    c.setActive(true);
    expect(c.selectedID).toBe(h.codeTab);
    c.select(h.behavioralTab);
    c.cycleLength();
    expect(c.tab(h.behavioralTab)?.setup.length).toBe('concise');
    c.setActive(false);
    expect(c.selectedID).toBe(c.chat.setup.id);
    c.configureTabs([{ id: 'g', kind: 'general', title: 'Chat', length: 'both' }]);
    expect(c.tabs).toHaveLength(2);
    c.configureTabs([{ id: 'b1', kind: 'behavioral', title: 'Mine', length: 'expanded' }]);
    expect(c.tabs.map((tab) => tab.setup.id)).toEqual(['b1']);
  });

  it('a removed tab drops its late answer', async () => {
    const h = new CopilotHarness();
    h.copilot.addTab(h.behavioralTab);
    const copy = h.copilot.selectedID;
    const held = gate();
    h.responder = (request) => (request.stage === 'selection' ? { text: SELECTION, gate: held.promise } : TALK);
    const asking = h.copilot.ask('Tell me about a conflict', copy);
    await settle();
    const turn = h.copilot.tab(copy)?.turns[0];
    h.copilot.removeTab(copy);
    held.open();
    await asking;
    expect(turn?.state.kind).toBe('cancelled');
    expect(h.requests).toHaveLength(1);
  });
});

describe('the tray', () => {
  it('keeps the last 4 screens, and the same screen twice once', () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    const same = shot(100);
    c.addShot(same);
    c.addShot({ ...shot(101), id: 'again' });
    expect(c.tray).toEqual([same]);
    expect(c.trayNote).toBe(copilotTexts.sameScreen);
    const rest = [shot(0), shot(50), shot(150), shot(200)];
    for (const each of rest) c.addShot(each);
    expect(c.tray).toEqual(rest);
    expect(c.trayNote).toBe('Kept the latest 4 screens.');
    c.removeShot(rest[0]?.id ?? '');
    expect([c.tray.length, c.trayNote]).toEqual([3, undefined]);
  });

  it('a failed capture says so; a reset during a capture drops the screen', async () => {
    const h = new CopilotHarness();
    h.captureWindow.mockRejectedValueOnce(new Error("Couldn't capture the window"));
    await h.copilot.addScreen();
    expect(h.copilot.trayNote).toBe(copilotTexts.captureFailed);
    let release: (value: ReturnType<typeof shot>) => void = () => undefined;
    h.captureWindow.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)));
    const adding = h.copilot.addScreen();
    h.copilot.reset();
    release(shot());
    await adding;
    expect(h.copilot.tray).toEqual([]);
    expect(h.copilot.trayNote).toBeUndefined();
  });
});

describe('listening for the next question', () => {
  it('asks a short question after 1.2 s of quiet, showing the words until then', async () => {
    vi.useFakeTimers();
    const h = new CopilotHarness();
    await solved(h);
    h.them('Earlier words of theirs');
    h.copilot.armNextQuestion(h.codeTab);
    h.replies.push(SPOKEN);
    h.them('Why recursion?');
    await vi.advanceTimersByTimeAsync(300);
    expect(h.copilot.listening?.words).toBe('Why recursion?');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.copilot.listening).toBeUndefined();
    expect(h.copilot.tab(h.codeTab)?.turns[0]?.question).toBe('Answer this: "Why recursion?"');
  });

  it('an open end never completes; a long unpunctuated question does after 5 s', async () => {
    vi.useFakeTimers();
    const h = new CopilotHarness();
    await solved(h);
    h.copilot.armNextQuestion(h.codeTab);
    h.them('So tell me about the cache and');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.copilot.listening?.words).toBe('So tell me about the cache and');
    h.them('how you would evict entries');
    await vi.advanceTimersByTimeAsync(4_800);
    expect(h.copilot.listening).toBeDefined();
    await vi.advanceTimersByTimeAsync(400);
    expect(h.copilot.listening).toBeUndefined();
    expect(h.requests.at(-1)?.user).toContain('So tell me about the cache and how you would evict entries');
    h.copilot.armNextQuestion(h.codeTab);
    h.copilot.cancelListening();
    expect(h.copilot.listening).toBeUndefined();
  });
});

describe('new details', () => {
  async function offered(h: CopilotHarness) {
    h.copilot.setActive(true);
    await solved(h);
  }

  it.each([
    ['Assume the array can be negative', true],
    ['Hint: assume it is sorted', false],
    ['Great, now assume it is sorted', false],
  ])('%j offers a redo: %s', async (text, offer) => {
    const h = new CopilotHarness();
    await offered(h);
    h.copilot.heard(text);
    expect(h.copilot.pendingDetail).toEqual(offer ? { tab: h.codeTab, text } : undefined);
  });

  it('waits 20 s between offers and never offers a kept-against detail again; redo builds on the version', async () => {
    vi.useFakeTimers();
    const h = new CopilotHarness();
    await offered(h);
    const c = h.copilot;
    c.heard('Assume the array can be negative');
    c.keepVersion();
    vi.advanceTimersByTime(20_000);
    c.heard('Assume the array can be negative');
    expect(c.pendingDetail).toBeUndefined();
    c.heard('Now what if the values are unsorted');
    expect(c.pendingDetail?.text).toBe('Now what if the values are unsorted');
    c.heard('Suppose the input could be huge');
    expect(c.pendingDetail?.text).toBe('Now what if the values are unsorted');
    h.replies.push(guideText());
    c.redo();
    await vi.runAllTimersAsync();
    expect(c.pendingDetail).toBeUndefined();
    expect(h.solution()?.versions).toHaveLength(2);
    expect(h.version()?.newDetail).toBe('Now what if the values are unsorted');
    expect(h.requests.at(-1)?.user).toContain('Now what if the values are unsorted');
  });

  it('goes with the tab it points at', async () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    c.setActive(true);
    c.addTab(h.codeTab);
    const copy = c.selectedID;
    h.replies.push(guideText());
    await c.ask('Count the distinct values', copy);
    c.heard('Assume the array can be negative');
    expect(c.pendingDetail?.tab).toBe(copy);
    c.removeTab(copy);
    expect(c.pendingDetail).toBeUndefined();
  });

  it('is not offered outside interview mode or without a finished solution', async () => {
    const h = new CopilotHarness();
    h.copilot.heard('Assume the array can be negative');
    h.copilot.setActive(true);
    h.copilot.heard('Assume the array can be negative');
    expect(h.copilot.pendingDetail).toBeUndefined();
  });
});

describe('reset', () => {
  it('goes back to a fresh copilot and keeps the screen choice and captures', async () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    c.setUseScreen(true);
    c.setActive(true);
    await solved(h);
    c.setRepoContext([{ path: 'a.py', text: 'x' }]);
    c.addShot(shot());
    const before = c.session;
    c.reset();
    expect(c).toMatchObject({ active: false, tray: [], repoContext: [], useScreen: true, lastDetailAt: 0 });
    expect(c.session).toBe(before + 1);
    expect(c.solutions.size).toBe(0);
    expect(c.tabs.map((tab) => tab.setup.title)).toEqual(['Code & system design', 'Behavioral']);
    expect(c.captureWindow).toBeDefined();
  });
});
