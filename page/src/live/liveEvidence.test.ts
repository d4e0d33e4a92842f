import { describe, expect, it } from 'vitest';
import { type AnswerCard, type KnowledgePack, TEMPLATE_FILES } from '../library/knowledge';
import type { CalendarEvent } from '../library/record';
import { graphemeCount } from '../text/graphemes';
import { callContextText, liveEvidence, NOW_QUESTION, type EvidenceCallContext } from './liveEvidence';

const productTemplate = TEMPLATE_FILES.find((file) => file.name === 'product.md');

const pack: KnowledgePack = {
  name: 'Sales',
  files: [
    { name: 'faq.md', text: '  Refunds within 30 days.  \n' },
    { name: 'product.md', text: productTemplate?.text ?? '' },
    { name: 'zeta.md', text: 'Zeta pilot notes.' },
  ],
  vocabulary: [],
  instructions: 'Keep it short.',
};

const event: CalendarEvent = {
  id: 'e1',
  title: 'Globex discovery',
  start: new Date('2026-05-04T14:00:00Z'),
  end: new Date('2026-05-04T14:30:00Z'),
  attendees: [
    { name: 'Me Myself', email: 'me@norvu.test', isMe: true },
    { name: 'Dana Kim', email: 'dana@globex.io', isMe: false },
    { email: 'ops@globex.io', isMe: false },
    { isMe: false },
  ],
  notes: `  ${'📅'.repeat(1_600)}  `,
};

const context: EvidenceCallContext = {
  persona: { instructions: ' Friendly and direct. ' },
  brief: ' Close the pilot. ',
  event,
  profile: 'I run sales at Initech.',
};

const card = (question: string, extra: Partial<AnswerCard> = {}): AnswerCard => ({
  id: question,
  question,
  alternates: [],
  answer: 'The pilot runs two weeks.',
  note: '  ',
  ...extra,
});

describe('callContextText', () => {
  it('writes the brief and the event, attendees other than the user, notes cut to 1,500', () => {
    const text = callContextText(context);
    const lines = text.split('\n');
    expect(lines.slice(0, 3)).toEqual([
      'What this call is about and what the user wants: Close the pilot.',
      'Calendar event: Globex discovery',
      'With: Dana Kim, ops@globex.io, Unknown',
    ]);
    expect(lines[3]).toBe(`Event notes: ${'📅'.repeat(1_500)}`);
  });

  it('leaves out lines without content', () => {
    const bare = { ...event, title: ' ', attendees: [{ name: 'Me', isMe: true }], notes: ' ' };
    expect(callContextText({ ...context, brief: '', event: bare })).toBe('');
    expect(callContextText({ ...context, event: undefined })).toBe(
      'What this call is about and what the user wants: Close the pilot.',
    );
  });
});

describe('liveEvidence', () => {
  const conversation = 'THEM: How long does the pilot run?';

  it('orders the sources and leaves out blank ones and untouched templates', () => {
    const cards = [card('How long does the pilot run?', { note: 'Ask about their data.' })];
    const input = liveEvidence(
      pack,
      context,
      conversation,
      { kind: 'question', text: 'How long does the pilot run?' },
      cards,
    );
    expect(input.question).toBe('How long does the pilot run?');
    expect(input.sources.map((source) => [source.id, source.title, source.kind])).toEqual([
      ['conversation', 'Actual conversation', 'conversation'],
      ['about-user', 'About the user', 'about-user'],
      ['call-context', 'Call context', 'call-context'],
      ['approved-card', 'Sales saved answer', 'approved-card'],
      ['document-0', 'faq.md', 'document'],
      ['document-2', 'zeta.md', 'document'],
    ]);
    expect(input.sources[3]?.text).toBe(
      'How long does the pilot run?\nThe pilot runs two weeks.\nAsk about their data.',
    );
    expect(input.sources[4]?.text).toBe('Refunds within 30 days.');
    expect(input.preferences).toBe('Keep it short.\n\nFriendly and direct.');
    const quiet = liveEvidence(
      { ...pack, instructions: '' },
      { persona: undefined, brief: '', event: undefined, profile: ' ' },
      '',
      { kind: 'now' },
      [],
    );
    expect(quiet.question).toBe(NOW_QUESTION);
    expect(quiet.sources.map((source) => source.id)).toEqual(['document-0', 'document-2']);
    expect(quiet.preferences).toBe('');
  });

  it('hands over an approved card from a topic similarity of 0.6', () => {
    const question = 'zebra quartz';
    const words = ['zebra', 'quartz', 'marmot', 'tundra', 'walrus', 'ferret', 'glacier', 'otter', 'badger', 'lynx'];
    const ten = card(words.join(' '));
    const eleven = card([...words, 'heron'].join(' '));
    const ids = (cards: AnswerCard[]) =>
      liveEvidence(pack, context, conversation, { kind: 'question', text: question }, cards).sources.map((s) => s.id);
    expect(ids([ten])).toContain('approved-card');
    expect(ids([eleven])).not.toContain('approved-card');
    expect(ids([{ ...ten, status: 'suggested' }])).not.toContain('approved-card');
  });

  it('fits the conversation and documents into their budgets', () => {
    const long = { ...pack, files: [{ name: 'big.md', text: 'z'.repeat(60_000) }] };
    const input = liveEvidence(long, context, 'w'.repeat(30_000), { kind: 'remark', text: 'Hmm.' }, []);
    expect(graphemeCount(input.conversation)).toBe(24_000);
    const total = input.sources.reduce((sum, source) => sum + graphemeCount(source.text), 0);
    expect(total).toBe(48_000);
  });
});
