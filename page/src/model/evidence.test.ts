import { describe, expect, it } from 'vitest';
import { fakeModelReply } from '../foundation/preview/fakeReply';
import { graphemeCount } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import { parseSuggestion } from '../text/suggestionParser';
import { EvidenceSelectionError, fitSources, type EvidenceInput, type EvidenceSource } from './evidenceInput';
import { parseSelection } from './evidenceSelection';
import { groundedAnswer, type StageRequest } from './groundedAnswer';
import { collect } from './testing/modelDoubles';

const definition = PromptDefinition;
const doc = (id: string, text: string, kind: EvidenceSource['kind'] = 'document'): EvidenceSource => ({
  id,
  title: `${id}.md`,
  kind,
  text,
});
const input = (sources: EvidenceSource[], extra: Partial<EvidenceInput> = {}): EvidenceInput => ({
  question: 'How long is the pilot?',
  conversation: '',
  sources,
  preferences: '',
  ...extra,
});

describe('fitSources', () => {
  it('counts clusters: emoji, combining marks and CJK fill the budgets exactly', () => {
    const conversation = `THEM: 👍🏽${'👩‍👩‍👧'.repeat(24_000)}`; // 24,007 clusters
    const marks = 'e\u0301'.repeat(30_000); // no line break: cut exactly at the budget
    const role = '中'.repeat(12_500);
    const sources = [doc('role', role, 'target-role'), doc('a', marks), doc('b', 'late')];
    const fitted = fitSources(input(sources, { conversation }), definition);
    expect(fitted.conversation).toBe('👩‍👩‍👧'.repeat(24_000));
    expect(fitted.sources.map((source) => [source.id, graphemeCount(source.text)])).toEqual([
      ['conversation', 24_000],
      ['a', 24_000],
      ['role', 12_000],
    ]);
    expect(fitted.sources[0]).toMatchObject({ title: 'Actual conversation', kind: 'conversation' });
    expect(fitted.sources[1]?.text).toBe('e\u0301'.repeat(24_000));
  });

  it('cuts a 60,000-character document at a paragraph end inside the budget left, and skips later ones', () => {
    const paragraph = `${'word '.repeat(199)}end.\n\n`; // 1,002 characters
    const long = paragraph.repeat(60);
    const conversation = 'x'.repeat(10_000);
    const sources = [doc('long', long), doc('next', 'y'.repeat(5_000)), doc('later', 'More text.')];
    const fitted = fitSources(input(sources, { conversation }), definition);
    expect(fitted.sources.map((source) => source.id)).toEqual(['conversation', 'long', 'next']);
    const kept = fitted.sources[1]?.text ?? '';
    expect(kept).toBe(paragraph.repeat(37).slice(0, -2));
    // The rest of the budget goes to the next document, cut exactly (it has no line break).
    expect(fitted.sources[2]?.text).toBe('y'.repeat(38_000 - kept.length));
  });

  it('keeps at least half the budget when the only blank line follows the title', () => {
    const document = `# Product\n\n${'All about the product and its plans. '.repeat(1_400)}`; // 51,811 characters
    const fitted = fitSources(input([doc('product', document)]), definition);
    const kept = fitted.sources[0]?.text ?? '';
    expect(graphemeCount(kept)).toBeGreaterThan(47_900);
    expect(kept.endsWith('plans.')).toBe(true);
    const unbroken = fitSources(input([doc('cjk', `标题\n${'字'.repeat(50_000)}`)]), definition);
    expect(graphemeCount(unbroken.sources[0]?.text ?? '')).toBe(48_000);
  });

  it('skips blank sources and cuts preferences, keeping the task context', () => {
    const fitted = fitSources(
      input([doc('blank', ' \n '), doc('a', 'text')], { preferences: '🙂'.repeat(900), taskContext: 'revise' }),
      definition,
    );
    expect(fitted.sources.map((source) => source.id)).toEqual(['a']);
    expect(graphemeCount(fitted.preferences)).toBe(800);
    expect(Object.keys(fitted)).toEqual(['question', 'conversation', 'sources', 'preferences', 'taskContext']);
  });

  it.each([
    ['a repeated id', [doc('a', 'one'), doc('a', 'two')]],
    ['an empty id', [doc('', 'text')]],
    ['the conversation id', [doc('conversation', 'text')]],
    ['a repeat after the budget ran out', [doc('a', 'x'.repeat(50_000)), doc('b', 'y'), doc('b', 'z')]],
  ])('refuses %s', (_name, sources) => {
    expect(() => fitSources(input(sources), definition)).toThrow(EvidenceSelectionError);
  });
});

const source = 'Pilot: two  weeks\nwith your own data.\n\nPricing: per seat.';
const checkedInput = input([doc('product', source), doc('faq', 'We answer within a day.')]);
const reply = (fields: object) =>
  JSON.stringify({
    subject: 'Pilot',
    question: 'How long is the pilot?',
    answerability: 'supported',
    facts: [{ source: 'product', quote: 'two weeks with your own data' }],
    unknown: '',
    ...fields,
  });

describe('parseSelection', () => {
  it('accepts a fenced reply with white-space differences and fills the defaults', () => {
    expect(parseSelection(`\`\`\`json\n${reply({})}\n\`\`\``, checkedInput, definition)).toEqual({
      subject: 'Pilot',
      question: 'How long is the pilot?',
      answerability: 'supported',
      facts: [{ source: 'product', quote: 'two weeks with your own data' }],
      unknown: '',
      tone: 'neutral',
      uncertainty: 'detail',
    });
    const decomposed = input([doc('a', 'Caf\u00e9 opens at nine.')]);
    const quoted = reply({ facts: [{ source: 'a', quote: 'Cafe\u0301 opens' }] });
    expect(parseSelection(quoted, decomposed, definition).facts).toHaveLength(1);
  });

  it.each<[string, string]>([
    ['one changed word', reply({ facts: [{ source: 'product', quote: 'three weeks with your own data' }] })],
    ['seven facts', reply({ facts: Array(7).fill({ source: 'faq', quote: 'within a day' }) })],
    ['"unknown" without unknown text', reply({ answerability: 'unknown', unknown: ' ' })],
    ['"partial" without unknown text', reply({ answerability: 'partial' })],
    ['an unknown source id', reply({ facts: [{ source: 'pricing', quote: 'per seat' }] })],
    ['a blank quote', reply({ facts: [{ source: 'product', quote: '  ' }] })],
    ['a quote over 600', reply({ facts: [{ source: 'product', quote: 'x'.repeat(601) }] })],
    ['a blank subject', reply({ subject: ' ' })],
    ['a subject over 200', reply({ subject: 'é'.repeat(201) })],
    ['another tone', reply({ tone: 'angry' })],
    ['another answerability', reply({ answerability: 'maybe' })],
    ['no unknown field', reply({ unknown: undefined })],
    ['facts that are not a list', reply({ facts: {} })],
    ['a list', '[]'],
    ['not JSON', 'SAY: hello'],
    ['over 12,000 characters', `${reply({})}${' '.repeat(12_000)}`],
  ])('refuses %s', (_name, text) => {
    expect(() => parseSelection(text, checkedInput, definition)).toThrow(EvidenceSelectionError);
  });

  it('counts the reply limit in clusters', () => {
    const text = reply({ question: '👍🏽'.repeat(11_000) });
    expect(text.length).toBeGreaterThan(12_000);
    expect(parseSelection(text, checkedInput, definition).question).toHaveLength(44_000);
  });

  it('refuses an input with repeated source ids', () => {
    const repeated = input([doc('product', source), doc('product', source)]);
    expect(() => parseSelection(reply({}), repeated, definition)).toThrow(EvidenceSelectionError);
  });
});

/** A fake model road: answers each stage from a script, and records what was asked. */
function fakeStream(selection: string, answer = ['SAY: It runs ', 'two weeks.']) {
  const requests: StageRequest[] = [];
  const stream = async function* (request: StageRequest): AsyncGenerator<string> {
    requests.push(request);
    if (request.stage === 'selection') yield* [selection.slice(0, 10), selection.slice(10)];
    else yield* answer;
  };
  return { requests, stream };
}

const answerOptions = { definition, format: 'FORMAT', model: 'gemini-flash-lite-latest', maxTokens: 700 };

describe('groundedAnswer', () => {
  it('asks the selection with the fixed model and limit, then answers from the quotes', async () => {
    const fitted = fitSources(input([doc('product', source)], { preferences: 'Warm.' }), definition);
    const road = fakeStream(reply({ tone: 'casual' }));
    const text = await collect(
      groundedAnswer({ ...answerOptions, input: fitted, kind: 'suggestion', stream: road.stream }),
    );
    expect(text).toBe('SAY: It runs two weeks.');
    const [selection, answer] = road.requests;
    expect(selection).toMatchObject({
      system: definition.evidenceSelection.rules,
      model: 'gemini-flash-latest',
      maxTokens: 2048,
      stage: 'selection',
      allowModelFallback: false,
    });
    expect(JSON.parse(selection?.user ?? '')).toEqual(fitted);
    expect(answer).toMatchObject({
      system: `FORMAT\n\n${definition.evidenceSelection.answerRules}`,
      model: 'gemini-flash-latest',
      maxTokens: 700,
      stage: 'answer',
      allowModelFallback: false,
    });
    expect(answer?.user).toBe(
      JSON.stringify({
        question: 'How long is the pilot?',
        subject: 'Pilot',
        scope: 'How long is the pilot?',
        answerability: 'supported',
        unknown: '',
        tone: 'casual',
        evidence: [{ title: 'product.md', kind: 'document', quote: 'two weeks with your own data' }],
      }),
    );
  });

  it("answers a general question without evidence on the caller's model, which may fall back", async () => {
    const road = fakeStream(reply({ answerability: 'hypothetical', facts: [] }));
    await collect(groundedAnswer({ ...answerOptions, input: checkedInput, kind: 'talk', stream: road.stream }));
    expect(road.requests[1]).toMatchObject({ model: 'gemini-flash-lite-latest', allowModelFallback: true });
  });

  it.each([
    ['suggestion', 'intent', 'SAY: Could you talk me through the options?\nMORE:\nNOTE:\nSOURCES:'],
    ['spoken', 'question', 'SAY: Could you clarify what you’d like me to focus on?\nMORE:\nPOINTS:'],
    [
      'talk',
      undefined,
      'CONCISE: I’d need to check the details before giving you an accurate answer.\nMORE:\nKIND: general\nSTORY: none\nSUMMARY:\nEXPANDED:',
    ],
  ] as const)(
    'gives the fixed %s reply for an unknown detail, without an answer request',
    async (kind, uncertainty, fixed) => {
      const road = fakeStream(reply({ answerability: 'unknown', unknown: 'their team size', facts: [], uncertainty }));
      const pieces: string[] = [];
      for await (const piece of groundedAnswer({ ...answerOptions, input: checkedInput, kind, stream: road.stream })) {
        pieces.push(piece);
      }
      expect(pieces).toEqual([fixed]);
      expect(road.requests.map((request) => request.stage)).toEqual(['selection']);
    },
  );

  it('fails before any request on an aborted signal or repeated ids, and stops between stages', async () => {
    const before = new AbortController();
    before.abort();
    const road = fakeStream(reply({}));
    const run = (options: Partial<Parameters<typeof groundedAnswer>[0]>) =>
      collect(
        groundedAnswer({ ...answerOptions, input: checkedInput, kind: 'suggestion', stream: road.stream, ...options }),
      );
    await expect(run({ signal: before.signal })).rejects.toMatchObject({ name: 'AbortError' });
    await expect(run({ input: input([doc('a', 'x'), doc('a', 'y')]) })).rejects.toThrow(EvidenceSelectionError);
    expect(road.requests).toHaveLength(0);

    const during = new AbortController();
    const stopping = async function* (request: StageRequest): AsyncGenerator<string> {
      road.requests.push(request);
      yield reply({}).slice(0, 5);
      during.abort();
      yield reply({}).slice(5);
    };
    await expect(run({ signal: during.signal, stream: stopping })).rejects.toMatchObject({ name: 'AbortError' });
    expect(road.requests.map((request) => request.stage)).toEqual(['selection']);

    // An answer that the model road ends quietly on the abort still ends with the abort error.
    const late = new AbortController();
    const quiet = async function* (request: StageRequest): AsyncGenerator<string> {
      if (request.stage === 'selection') {
        yield reply({});
        return;
      }
      yield 'SAY: It ';
      late.abort();
    };
    await expect(run({ signal: late.signal, stream: quiet })).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('refuses a selection reply that grows past 12,000 characters while it streams', async () => {
    let pieces = 0;
    const endless = async function* (): AsyncGenerator<string> {
      for (;;) {
        pieces += 1;
        yield ' '.repeat(1000);
      }
    };
    await expect(
      collect(groundedAnswer({ ...answerOptions, input: checkedInput, kind: 'suggestion', stream: endless })),
    ).rejects.toThrow(EvidenceSelectionError);
    expect(pieces).toBe(13);
  });

  it("runs both stages against the preview's canned model", async () => {
    const requests: StageRequest[] = [];
    const preview = async function* (request: StageRequest): AsyncGenerator<string> {
      requests.push(request);
      yield fakeModelReply(request.system, request.user);
    };
    const fitted = fitSources(input([doc('product', source)], { question: 'Can we try it first?' }), definition);
    const text = await collect(
      groundedAnswer({ ...answerOptions, input: fitted, kind: 'suggestion', stream: preview }),
    );
    expect(requests.map((request) => request.stage)).toEqual(['selection', 'answer']);
    expect(parseSuggestion(text).say).not.toBe('');
    expect(JSON.parse(fakeModelReply(definition.evidenceSelection.rules, JSON.stringify(fitted)))).toMatchObject({
      subject: 'Preview',
      question: 'Can we try it first?',
    });
  });
});
