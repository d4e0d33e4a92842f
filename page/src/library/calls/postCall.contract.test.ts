// @vitest-environment node
// Writing a call's notes and drafting answer cards, through the library over an in-memory data folder
// and the real model client talking to the stand-in's scripted model proxy.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  type AnswerCard,
  CARDS_UNREADABLE,
  KnowledgeStore,
  type MakeModelClient,
  notesPrompt,
  notesRequest,
  parseCards,
  serializeCards,
} from '../knowledge';
import { CallLibrary } from './callLibrary';
import { NOTES_CUT_OFF } from './callNotes';
import { type CallLine, type CallRecord, type CallSummary, newCall } from '../record';
import { parseCallFile } from './readCallFile';
import { serializeCall } from './serializeCall';
import { memoryPreference } from '../knowledge/testing/memoryPreference';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { nodeHttp, standinPresent, useStandin } from '../../foundation/testing/standin';
import { AiClient } from '../../model/aiClient';
import { ThinkingMemory } from '../../model/thinkingMemory';

const TOKEN = 'nrv_postcallnotestoken';
const START = new Date(Date.UTC(2025, 2, 5, 14, 0));
const PROFILE = 'Name: Alex Rivera';

const textEvent = (text: string) => ({ candidates: [{ content: { parts: [{ text }] } }] });
/** A reply streamed in three pieces, as the proxy sends it. */
const reply = (text: string) => {
  const third = Math.ceil(text.length / 3);
  return { events: [0, 1, 2].map((i) => textEvent(text.slice(i * third, (i + 1) * third))) };
};
const refusal = (status: number, message: string) => ({ status, body: { error: { code: status, message } } });

function line(speaker: CallLine['speaker'], text: string, second: number): CallLine {
  return { speaker, text, at: new Date(START.getTime() + second * 1000) };
}

const LINES = [
  line('them', 'Thanks for making the time.', 0),
  line('them', 'How much does the enterprise plan cost per seat?', 10),
  line('you', 'Let me get back to you on that.', 20),
  line('them', 'Do you support Okta single sign-on?', 30),
  line('you', 'I think so.', 40),
];

function summary(fields: Partial<CallSummary> = {}): CallSummary {
  return {
    overview: 'Earlier notes.',
    keyPoints: [],
    decisions: [],
    actionItems: [],
    followUps: [],
    generatedAt: START,
    ...fields,
  };
}

function call(id: string, fields: Partial<CallRecord> = {}): CallRecord {
  return newCall({
    id,
    title: 'Acme call',
    startedAt: START,
    endedAt: new Date(START.getTime() + 600_000),
    pack: 'Sales',
    lines: LINES,
    ...fields,
  });
}

const NOTES = {
  title: '"Acme pricing and SSO."',
  overview: 'They asked about pricing and SSO.',
  keyPoints: ['Pricing: per seat', 'SSO: Okta'],
  decisions: [],
  actionItems: [
    { text: 'SEND PRICING', owner: 'The User', due: 'Fri' },
    { text: 'Book a demo for Tuesday', owner: 'them', due: null },
  ],
  followUps: [],
  followUpEmail: 'Hi Dana',
  coaching: {
    wentWell: ['Friendly open'],
    improve: [
      {
        moment: 'When they asked about Okta single sign-on',
        suggestion: 'Say yes plainly',
        betterLine: 'Yes, Okta works.',
      },
    ],
    missedQuestions: ['Pricing: How much is the enterprise plan per seat?'],
    nextTime: [],
  },
};
const NOTES_TEXT = JSON.stringify(NOTES, null, 2);

const card = (question: string, fields: Partial<AnswerCard> = {}) => ({
  question,
  alternates: [],
  answer: 'Yes.',
  ...fields,
});

describe.skipIf(!standinPresent)('notes and cards against the stand-in', () => {
  const standin = useStandin();
  let files: MemoryFiles;
  let knowledge: KnowledgeStore;
  let library: CallLibrary;
  let signedIn: boolean;

  const makeClient: MakeModelClient = (choice) => {
    if (!signedIn) return undefined;
    const values = new Map<string, string>();
    const thinking = new ThinkingMemory({
      get: (key) => values.get(key),
      set: (key, text) => void values.set(key, text),
      remove: (key) => void values.delete(key),
    });
    return new AiClient({
      apiKey: TOKEN,
      baseURL: `${standin().httpUrl}/api/ai/v1`,
      http: nodeHttp,
      thinking,
      ...choice,
    });
  };

  async function load(...records: CallRecord[]): Promise<void> {
    for (const r of records) files.files.set(`calls/${r.id}/call.json`, serializeCall(r));
    await knowledge.reload();
    await library.reload();
  }
  const saved = (id: string) => files.files.get(`calls/${id}/call.json`);
  const savedCall = (id: string) => parseCallFile(saved(id) ?? '');
  const cardsFile = () => files.files.get('knowledge/Sales/cards.json');
  const generateRequests = () => standin().requests({ route: 'ai.generate' });

  beforeEach(() => {
    signedIn = true;
    files = new MemoryFiles({ 'knowledge/Sales/product.md': 'We sell reporting. Enterprise is $40 a seat.' });
    knowledge = new KnowledgeStore(files, memoryPreference('Sales'), makeClient);
    library = new CallLibrary(files, {
      makeClient,
      profile: () => PROFILE,
      notesLanguage: () => undefined,
      packs: knowledge,
    });
  });

  describe('writeNotes', () => {
    it('asks the smarter model with the notes prompt and merges the reply into call.json', async () => {
      const record = call('c1', {
        summary: summary({
          actionItems: [
            { id: 'a', text: 'Send pricing', done: true },
            { id: 'b', text: 'Book a demo', done: true },
          ],
        }),
      });
      await load(record);
      await standin().script('ai.generate', reply(NOTES_TEXT));
      expect(await library.writeNotes('c1')).toBe(true);

      const [request] = await generateRequests();
      expect(request?.path).toBe('/api/ai/v1/models/smart:streamGenerateContent');
      const body = request?.json as {
        system_instruction: { parts: { text: string }[] };
        contents: { parts: { text: string }[] }[];
        generationConfig: { maxOutputTokens: number };
      };
      expect(body.system_instruction.parts[0]?.text).toBe(notesPrompt);
      expect(body.contents[0]?.parts[0]?.text).toBe(notesRequest(record, PROFILE));
      expect(body.generationConfig.maxOutputTokens).toBe(6144 + 1024);

      const written = savedCall('c1');
      // The tick stays on an item named again in other case; a reworded one starts open.
      expect(written.summary?.actionItems.map(({ text, owner, due, done }) => ({ text, owner, due, done }))).toEqual([
        { text: 'SEND PRICING', owner: 'me', due: 'Fri', done: true },
        { text: 'Book a demo for Tuesday', owner: 'them', due: undefined, done: false },
      ]);
      expect(written.summary?.overview).toBe('They asked about pricing and SSO.');
      expect(written.summary?.coaching?.wentWell).toEqual(['Friendly open']);
      expect(written.title).toBe('Acme call'); // it had notes before
      expect(files.files.get('calls/c1/transcript.md')).toContain('They asked about pricing and SSO.');
      expect(library.call('c1')?.summary?.overview).toBe('They asked about pricing and SSO.');
      expect(library.summarizing.size).toBe(0);
      expect(library.errors.has('c1')).toBe(false);
    });

    it.each([
      ['a first note of a call without an event', {}, 'Acme pricing and SSO'],
      [
        'a call with a calendar event',
        { event: { id: 'e', title: 'Acme weekly', start: START, end: START, attendees: [] } },
        'Acme call',
      ],
    ])('takes the suggested title on %s only', async (_name, fields, title) => {
      await load(call('c1', fields));
      await standin().script('ai.generate', reply(NOTES_TEXT));
      await library.writeNotes('c1');
      expect(savedCall('c1').title).toBe(title);
    });

    it('keeps a title the user changed while the notes were written', async () => {
      await load(call('c1'));
      await standin().script('ai.generate', { ...reply(NOTES_TEXT), delayMs: 300 });
      const writing = library.writeNotes('c1');
      await library.setTitle('c1', 'My own title');
      await writing;
      expect(savedCall('c1').title).toBe('My own title');
    });

    it('drops the coaching when the microphone barely caught the user', async () => {
      const them = Array.from({ length: 20 }, (_, i) =>
        line('them', 'We would roll this out to every one of our forty branches.', i),
      );
      await load(call('c1', { lines: [...them, line('you', 'Sure.', 30)] }));
      await standin().script('ai.generate', reply(NOTES_TEXT));
      expect(await library.writeNotes('c1')).toBe(true);
      expect(savedCall('c1').summary?.coaching).toBeUndefined();
      const [request] = await generateRequests();
      expect(JSON.stringify(request?.json)).toContain("The user's microphone was barely captured");
    });

    it.each([
      [
        'an unreadable reply',
        reply('Sorry, I could not do that.'),
        "The notes came back in a form norvu couldn't read. Try again.",
      ],
      ['a 401', refusal(401, 'unauthorized'), 'Your norvu sign-in expired. Sign in again in Settings.'],
      ['a 429', refusal(429, 'slow down'), 'Too many requests for a moment. Try again in a few seconds.'],
      [
        'an error after some text',
        { events: [textEvent('{"overview": "They asked'), { error: { code: 500, message: 'backend failed' } }] },
        "norvu's AI error 500: backend failed",
      ],
    ])('shows the text of %s and leaves call.json as it was', async (_name, answer, text) => {
      await load(call('c1', { summary: summary() }));
      const before = saved('c1');
      await standin().script('ai.generate', answer);
      expect(await library.writeNotes('c1')).toBe(false);
      expect(library.errors.get('c1')).toBe(text);
      expect(saved('c1')).toBe(before);
      expect(library.summarizing.has('c1')).toBe(false);
    });

    it('keeps earlier notes when the reply was cut off, and saves a cut reply as first notes', async () => {
      const cut = NOTES_TEXT.slice(0, NOTES_TEXT.indexOf('"followUpEmail"'));
      await load(call('has-notes', { summary: summary() }), call('first'));
      const before = saved('has-notes');
      await standin().script('ai.generate', [reply(cut), reply(cut)]);
      expect(await library.writeNotes('has-notes')).toBe(false);
      expect(library.errors.get('has-notes')).toBe(NOTES_CUT_OFF);
      expect(saved('has-notes')).toBe(before);

      expect(await library.writeNotes('first')).toBe(true);
      expect(savedCall('first').summary?.actionItems).toHaveLength(2);
      expect(savedCall('first').summary?.followUpEmail).toBeUndefined();
    });

    it('ignores a second request while one runs', async () => {
      await load(call('c1'));
      await standin().script('ai.generate', { ...reply(NOTES_TEXT), delayMs: 300 });
      const first = library.writeNotes('c1');
      expect(library.summarizing.has('c1')).toBe(true);
      expect(await library.writeNotes('c1')).toBe(false);
      expect(await first).toBe(true);
      expect(await generateRequests()).toHaveLength(1);
    });

    it.each([
      ['a call that is not listed', 'gone', true, 'That call is no longer on disk.'],
      ['a call without lines or notes', 'empty', true, 'Nothing was said or noted on this call.'],
      ['a signed-out user', 'c1', false, 'Sign in to norvu to write notes.'],
    ])('refuses %s without a request', async (_name, id, withSignIn, text) => {
      await load(call('c1'), call('empty', { lines: [], notes: '  \n' }));
      signedIn = withSignIn;
      expect(await library.writeNotes(id)).toBe(false);
      expect(library.errors.get(id)).toBe(text);
      expect(await generateRequests()).toHaveLength(0);
    });
  });

  describe('cards from a call', () => {
    const existing = [{ id: 'k1', ...card('Where is our data stored?') }];

    it('drafts cards after the notes, keeping one per question with its time and the call', async () => {
      files.files.set('knowledge/Sales/cards.json', serializeCards(existing));
      await load(call('c1'));
      const drafted = [
        card('Do you support Okta SSO?', { source: 'product.md' }),
        card('What does the enterprise plan cost per seat?'),
        card('Is there an API?'),
      ];
      await standin().script('ai.generate', [reply(NOTES_TEXT), reply(`Here you go:\n${JSON.stringify(drafted)}`)]);
      await library.summarize('c1');

      const [, cardsRequest] = await generateRequests();
      expect(cardsRequest?.path).toBe('/api/ai/v1/models/smart:streamGenerateContent');
      const user = JSON.stringify(cardsRequest?.json);
      expect(user).toContain('1. How much is the enterprise plan per seat?');
      expect(user).toContain("Coach's line: Yes, Okta works.");

      const cards = parseCards(cardsFile());
      expect(
        cards.map(({ question, status, fromCallID, askedAt, source }) => ({
          question,
          status,
          fromCallID,
          askedAt,
          source,
        })),
      ).toEqual([
        {
          question: 'Where is our data stored?',
          status: undefined,
          fromCallID: undefined,
          askedAt: undefined,
          source: undefined,
        },
        {
          question: 'Do you support Okta SSO?',
          status: 'suggested',
          fromCallID: 'c1',
          askedAt: LINES[3]?.at,
          source: 'product.md',
        },
        {
          question: 'What does the enterprise plan cost per seat?',
          status: 'suggested',
          fromCallID: 'c1',
          askedAt: LINES[1]?.at,
          source: 'Calls',
        },
      ]);
      expect(library.packCards.get('Sales')?.map((c) => c.question)).toEqual(cards.map((c) => c.question));
      expect(library.draftingCards.size).toBe(0);
      expect(library.cardErrors.has('c1')).toBe(false);
    });

    it('sends no card request for a call whose coaching names no missed question or moment', async () => {
      await load(call('c1'));
      const quiet = { ...NOTES, coaching: { ...NOTES.coaching, improve: [], missedQuestions: [] } };
      await standin().script('ai.generate', reply(JSON.stringify(quiet)));
      await library.summarize('c1');
      expect(savedCall('c1').summary?.coaching?.wentWell).toEqual(['Friendly open']);
      expect(await generateRequests()).toHaveLength(1);
      expect(cardsFile()).toBeUndefined();
    });

    it('drafts no cards when the notes failed', async () => {
      await load(call('c1'));
      await standin().script('ai.generate', refusal(429, 'slow down'));
      await library.summarize('c1');
      expect(await generateRequests()).toHaveLength(1);
    });

    it.each([
      [
        'an unreadable reply',
        () => standin().script('ai.generate', reply('[{"question": "Only a question"}]')),
        CARDS_UNREADABLE,
      ],
      [
        'a 502',
        () => standin().script('ai.generate', refusal(502, 'bad gateway')),
        "Couldn't reach norvu's AI. Try again in a moment.",
      ],
      [
        'a cards file that cannot be read',
        async () => {
          files.files.set('knowledge/Sales/cards.json', '[{"question": "no answer"}]');
          await standin().script('ai.generate', reply(JSON.stringify([card('Do you support Okta SSO?')])));
        },
        'Could not save cards for Sales: card 1 in cards.json has no question or answer',
      ],
    ])('leaves the pack file as it was on %s', async (_name, arrange, text) => {
      files.files.set('knowledge/Sales/cards.json', serializeCards(existing));
      await load(call('c1', { summary: summary({ coaching: NOTES.coaching }) }));
      await arrange();
      const before = cardsFile();
      await library.suggestCards('c1');
      expect(library.cardErrors.get('c1')).toBe(text);
      expect(cardsFile()).toBe(before);
    });
  });

  describe('building cards from a pack and its calls', () => {
    it('sends the questions of past calls and says how many cards were added', async () => {
      files.files.set('knowledge/Sales/cards.json', serializeCards([{ id: 'k1', ...card('How much does it cost?') }]));
      await load(call('c1'), call('c2', { pack: 'Other', lines: [line('them', 'Is there an offline mode?', 0)] }));
      await knowledge.openCards('Sales');
      const drafted = [
        card('What is the price?'),
        card('Do you support Okta SSO?'),
        card('Is there an API?'),
        card('Where is data stored?'),
      ];
      await standin().script('ai.generate', reply(JSON.stringify(drafted)));
      await knowledge.buildCards(library.calls, (heads) => library.records(heads));

      expect(knowledge.cardsStatus).toBe('Added 3 cards. 1 already had a card.');
      expect(knowledge.cardsError).toBeUndefined();
      expect(knowledge.buildingCardsFor).toBeUndefined();
      expect(parseCards(cardsFile()).map((c) => c.question)).toEqual([
        'How much does it cost?',
        'Do you support Okta SSO?',
        'Is there an API?',
        'Where is data stored?',
      ]);
      const [request] = await generateRequests();
      const user = JSON.stringify(request?.json);
      expect(user).toContain(
        '- (1×) How much does the enterprise plan cost per seat?\\n  YOU answered: Let me get back to you on that.',
      );
      expect(user).not.toContain('offline mode');
      expect(
        (request?.json as { generationConfig: { maxOutputTokens: number } }).generationConfig.maxOutputTokens,
      ).toBe(8192 + 1024);
    });

    it.each([
      ['signed out', false, undefined, 'Sign in to norvu to draft answer cards.'],
      ['an unreadable reply', true, reply('No cards today.'), CARDS_UNREADABLE],
      ['a 429', true, refusal(429, 'slow down'), 'Too many requests for a moment. Try again in a few seconds.'],
    ])('leaves the pack file as it was when %s', async (_name, withSignIn, answer, text) => {
      files.files.set('knowledge/Sales/cards.json', serializeCards([{ id: 'k1', ...card('How much does it cost?') }]));
      await load(call('c1'));
      await knowledge.openCards('Sales');
      signedIn = withSignIn;
      if (answer) await standin().script('ai.generate', answer);
      const before = cardsFile();
      await knowledge.buildCards(library.calls, (heads) => library.records(heads));
      expect(knowledge.cardsError).toBe(text);
      expect(knowledge.cardsStatus).toBeUndefined();
      expect(cardsFile()).toBe(before);
    });
  });
});
