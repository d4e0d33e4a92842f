import { describe, expect, it, vi } from 'vitest';
import { AiError } from '../../model/aiError';
import { CallsChat } from './callsChat';
import { CHAT_SIGNED_OUT, ChatThread, MessageIds } from './chatThread';
import { scriptedChat } from './testing/scriptedChat';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';

const prompt = () => ({ system: 'S', user: 'U' });

function thread() {
  const model = scriptedChat();
  return { model, chat: new ChatThread({ makeClient: model.makeClient, ids: new MessageIds() }) };
}

const shape = (chat: ChatThread) =>
  chat.messages.map(({ role, text, streaming, error, failure, citations }) => ({
    role,
    text,
    streaming,
    error,
    ...(failure ? { failure } : {}),
    ...(citations.length > 0 ? { citations } : {}),
  }));

describe('a chat thread on a streamed reply', () => {
  it('streams the answer into one message and cites its calls at the end', async () => {
    const { model, chat } = thread();
    const running = chat.run(prompt);
    expect(chat.streaming).toBe(true);
    expect(chat.messages[0]).toMatchObject({ id: 'm0', role: 'assistant', text: '', streaming: true });
    await model.replies[0]?.send('Pilot agreed [[ca');
    expect(chat.messages[0]?.text).toBe('Pilot agreed [[ca');
    await model.replies[0]?.send('ll:c1]] and [[call:c2, c1]].');
    expect(chat.messages[0]?.citations).toEqual([]);
    await model.replies[0]?.end();
    await running;
    expect(shape(chat)).toEqual([
      {
        role: 'assistant',
        text: 'Pilot agreed [[call:c1]] and [[call:c2, c1]].',
        streaming: false,
        error: false,
        citations: ['c1', 'c2'],
      },
    ]);
    expect(model.asked).toEqual([{ system: 'S', user: 'U', maxOutputTokens: 2048 }]);
  });

  it.each([
    ['stopped before any text', [], 'stop', { text: 'Stopped.', error: false }],
    ['stopped after some text', ['Half'], 'stop', { text: 'Half', error: false }],
    ['failing before any text', [], 'fail', { text: "Couldn't reach norvu's AI. Try again in a moment.", error: true }],
    [
      'failing after some text',
      ['Half an '],
      'fail',
      { text: 'Half an ', error: false, failure: "Couldn't reach norvu's AI. Try again in a moment." },
    ],
  ] as const)('%s', async (_name, pieces, end, message) => {
    const { model, chat } = thread();
    const running = chat.run(prompt);
    for (const piece of pieces) await model.replies[0]?.send(piece);
    if (end === 'stop') chat.stop();
    else await model.replies[0]?.fail(new AiError(502, 'bad gateway'));
    await running;
    expect(shape(chat)).toEqual([{ role: 'assistant', streaming: false, ...message }]);
    // Pieces after a stop are ignored.
    await model.replies[0]?.send('late');
    expect(chat.messages[0]?.text).toBe(message.text);
  });

  it('says to sign in when no model client can be made', async () => {
    const { model, chat } = thread();
    model.signOut();
    await chat.run(prompt);
    expect(shape(chat)).toEqual([{ role: 'assistant', text: CHAT_SIGNED_OUT, streaming: false, error: true }]);
    expect(chat.history()).toEqual([]);
  });
});

describe('the calls chat', () => {
  const utc = (d: number, h: number) => new Date(Date.UTC(2025, 2, d, h));
  const now = utc(4, 8);
  const dana = person('dana@acme.example', 'Dana Kim');
  const calls = [
    callWith('acme', [dana], {
      title: 'Acme discovery',
      startedAt: utc(3, 9),
      notes: 'They asked about pricing for forty seats',
    }),
    testCall('other', { title: 'Lunch plans', startedAt: utc(2, 9), folders: ['f1'] }),
  ];
  const events = [
    testEvent('next', { title: 'Acme pilot review', start: utc(4, 14), end: utc(4, 15), attendees: [me(), dana] }),
  ];

  function chat(folderID?: string, readSoFar?: () => { listed: number; total: number }) {
    const model = scriptedChat();
    const deps = {
      makeClient: model.makeClient,
      calls: () => calls,
      records: async (heads: readonly { id: string }[]) => heads.flatMap((h) => calls.filter((c) => c.id === h.id)),
      events: () => events,
      now: () => now,
      zone: 'UTC',
      ...(readSoFar ? { readSoFar } : {}),
    };
    return { model, chat: new CallsChat({ ...deps, ids: new MessageIds() }, folderID) };
  }

  // The calls chat reads its calls before it asks the model.
  async function asked(model: ReturnType<typeof scriptedChat>, count: number) {
    await vi.waitFor(() => expect(model.replies.length).toBe(count));
  }

  async function answer(model: ReturnType<typeof scriptedChat>, text: string) {
    await model.replies.at(-1)?.send(text);
    await model.replies.at(-1)?.end();
  }

  it('answers from the index and the excerpts, with the history, and never sends errors back', async () => {
    const { model, chat: calls } = chat();
    await calls.send('   ');
    expect(calls.messages).toEqual([]);

    model.signOut();
    await calls.send('Who asked about pricing?');
    expect(calls.messages.map((m) => m.error)).toEqual([false, true]);

    model.signIn();
    const first = calls.send('Who asked about pricing?');
    await asked(model, 1);
    await answer(model, 'Dana [[call:acme]].');
    await first;
    expect(model.asked[0]?.system).toContain('- acme | Mon 3 Mar 2025 09:00 | Acme discovery | with Dana Kim');
    expect(model.asked[0]?.system).toContain(
      '## Schedule, next 7 days\n\n- Tue 4 Mar 2025 14:00–15:00 | Acme pilot review',
    );
    expect(model.asked[0]?.system).toMatch(
      /## Excerpts that match the question\n\n\[call:acme\] Acme discovery · Mon 3 Mar 2025 09:00 · summary and notes\n/,
    );
    expect(model.asked[0]?.user).toBe(
      'Earlier in this conversation:\n\nUser: Who asked about pricing?\n\nNow answer this:\n\nWho asked about pricing?',
    );

    // A follow-up that finds nothing alone is searched together with the question before it.
    const second = calls.send('and how many?');
    await asked(model, 2);
    await answer(model, 'Forty.');
    await second;
    expect(model.asked[1]?.system).toContain('[call:acme] Acme discovery');
    expect(calls.history().map((m) => m.text)).toEqual([
      'Who asked about pricing?',
      'Who asked about pricing?',
      'Dana [[call:acme]].',
      'and how many?',
      'Forty.',
    ]);
  });

  it('says, while the calls are first read, that its answer covers only the calls read so far', async () => {
    const { model, chat: calls } = chat(undefined, () => ({ listed: 2, total: 10_000 }));
    const sent = calls.send('Who asked about pricing?');
    await asked(model, 1);
    await answer(model, 'Dana [[call:acme]].');
    await sent;
    expect(calls.messages[1]?.searched).toEqual({ searched: 2, total: 10_000 });
    expect(model.asked[0]?.system).toContain('## Excerpts that match the question\n\nSearched 2 of 10,000 calls.');

    // Once every call is read and searched, nothing is said.
    const whole = chat();
    const again = whole.chat.send('Who asked about pricing?');
    await asked(whole.model, 1);
    await answer(whole.model, 'Dana [[call:acme]].');
    await again;
    expect(whole.chat.messages[1]?.searched).toBeUndefined();
    expect(whole.model.asked[0]?.system).not.toContain('Searched');
  });

  it('turns a question that asks to prepare into a brief for the meeting it names', async () => {
    const { model, chat: calls } = chat();
    const sent = calls.send('Prep me for my meeting with Dana');
    await asked(model, 1);
    await answer(model, 'Brief.');
    await sent;
    expect(model.asked[0]?.system).toMatch(/^You are norvu, preparing/);
    expect(model.asked[0]?.system).toContain('[call:acme] Acme discovery');
    expect(model.asked[0]?.user).toBe(
      'Prep me for my meeting with Dana\n\nMeeting: Acme pilot review, Tue 4 Mar 2025 14:00.',
    );
  });

  it("a folder chat holds only the folder's calls, never the calendar, and never prepares", async () => {
    const { model, chat: folder } = chat('f1');
    const sent = folder.send('Prep me for my meeting with Dana');
    await asked(model, 1);
    await answer(model, 'Nothing.');
    await sent;
    const system = model.asked[0]?.system ?? '';
    expect(system).toMatch(/^You are norvu, the user's assistant for their own calls/);
    expect(system).toContain('## Schedule, next 7 days\n\nNothing scheduled.');
    expect(system).toContain('(1 of 1 calls)\n\n- other |');
    expect(system).not.toContain('acme');
  });

  it('a new question stops the answer still streaming', async () => {
    const { model, chat: calls } = chat();
    void calls.send('first?');
    await asked(model, 1);
    await model.replies[0]?.send('Partial');
    const second = calls.send('second?');
    expect(calls.messages.map((m) => [m.role, m.text, m.streaming])).toEqual([
      ['user', 'first?', false],
      ['assistant', 'Partial', false],
      ['user', 'second?', false],
      ['assistant', '', true],
    ]);
    await asked(model, 2);
    await answer(model, 'Done.');
    await second;
  });
});
