import { describe, expect, it } from 'vitest';
import {
  TOPIC_GROUPS,
  bestMatch,
  sameQuestion,
  sameText,
  searchTerms,
  topicSimilarity,
  topicWords,
  wordOverlap,
} from './topicMatching';

describe('searchTerms', () => {
  it.each([
    { text: 'What are the integrations?', terms: ['integration'] },
    { text: 'Class, status, analysis, boxes and dogs', terms: ['class', 'status', 'analysis', 'boxe', 'dog'] },
    { text: 'Résumé naïve CAFÉS', terms: ['resume', 'naive', 'cafe'] },
    { text: 'single sign-on via SAML', terms: ['single', 'sign', 'via', 'saml'] },
    { text: 'SOC2 and GDPR', terms: ['soc2', 'gdpr'] },
    { text: 'gas bus', terms: ['gas', 'bus'] },
    { text: '价格多少', terms: ['价格', '格多', '多少'] },
    { text: 'API价格', terms: ['api', '价格'] },
    { text: '钱', terms: ['钱'] },
    { text: 'the of and to', terms: [] },
  ])('$text', ({ text, terms }) => {
    expect(searchTerms(text)).toEqual(terms);
  });

  it('finds the same terms in plain ASCII as when the text holds other characters', () => {
    const ascii = `Q3 pricing: SSO/SAML & 2FA, re-sign NDAs (v2.1) for ACME_corp\tin\nEMEA; ${Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('')}`;
    expect(searchTerms(`${ascii} é`)).toEqual([...searchTerms(ascii), 'e']);
  });

  it('can reach every topic-group member, so no member is dead', () => {
    for (const [group, members] of Object.entries(TOPIC_GROUPS)) {
      for (const member of members) {
        expect(searchTerms(member), `${group}: ${member}`).toEqual([member]);
      }
    }
  });
});

describe('topicWords', () => {
  it.each([
    { text: 'How much does it cost?', topics: ['price'] },
    { text: 'What are your fees and costs?', topics: ['price'] },
    { text: 'How long does setup take?', topics: ['time', 'setup'] },
    { text: 'Do you support single sign-on with Okta?', topics: ['support', 'single', 'sso'] },
    { text: 'Does it connect to our API?', topics: ['integrate'] },
  ])('$text', ({ text, topics }) => {
    expect([...topicWords(text)].sort()).toEqual([...topics].sort());
  });
});

describe('wordOverlap', () => {
  it.each([
    { a: 'the new dashboard', b: 'we ship the new dashboard next week', threshold: 0.6, overlap: true },
    { a: 'the new reports page', b: 'we ship the new dashboard', threshold: 0.6, overlap: false },
    { a: 'the the new', b: 'the', threshold: 0.6, overlap: true },
    { a: 'next week', b: 'next week', threshold: 0.6, overlap: false },
    { a: 'one two three', b: '', threshold: 0.6, overlap: false },
    { a: "It's Bob's turn", b: "it's bob's turn now", threshold: 1, overlap: true },
  ])('$a / $b', ({ a, b, threshold, overlap }) => {
    expect(wordOverlap(a, b, threshold)).toBe(overlap);
  });
});

const FIELD_QUESTION = 'Is offline editing supported on mobile devices for field technicians and contractors?';

describe('sameQuestion', () => {
  it.each([
    { a: 'How much does it cost?', b: "What's the price?", same: true },
    { a: 'How long does onboarding take?', b: "What's the timeline for onboarding?", same: true },
    { a: 'Is it SOC2 compliant?', b: 'What about GDPR and encryption?', same: true },
    { a: 'Do you support SAML?', b: 'Do you support Okta sign-on?', same: true },
    { a: 'How much does it cost?', b: 'How long does setup take?', same: false },
    {
      a: 'Can you walk me through the reporting dashboard',
      b: 'Can you walk me through the reporting dashboard please',
      same: true,
    },
    // Three of the smaller question's four topics are shared, though overall similarity is low.
    { a: 'Offline editing on mobile for teams?', b: FIELD_QUESTION, same: true },
    { a: 'Offline editing?', b: FIELD_QUESTION, same: false },
    { a: 'Who are your main competitors?', b: 'Where is your data hosted?', same: false },
    { a: '', b: '', same: false },
  ])('$a / $b', ({ a, b, same }) => {
    expect(sameQuestion(a, b)).toBe(same);
    expect(sameQuestion(b, a)).toBe(same);
  });

  it('scores shared topics between 0 and 1', () => {
    expect(topicSimilarity('pricing', 'cost')).toBe(1);
    expect(topicSimilarity('', 'cost')).toBe(0);
    // {price, onboarding} against {price}: 0.5 × 1/1 + 0.5 × 1/2.
    expect(topicSimilarity('pricing for onboarding', 'cost')).toBe(0.75);
  });
});

describe('bestMatch', () => {
  const cards = [
    { id: 'none', keys: [] as string[] },
    { id: 'price-a', keys: ['What does it cost?'] },
    { id: 'price-b', keys: ['Pricing?', 'How expensive is it?'] },
    { id: 'sso', keys: ['Do you support SAML?'] },
  ];
  const keysOf = (card: (typeof cards)[number]): string[] => card.keys;

  it('takes the best score at or above the threshold, earlier items winning ties', () => {
    expect(bestMatch('how much is it', cards, 0.5, keysOf)).toEqual({ item: cards[1], score: 1 });
    expect(bestMatch('okta login', cards, 0.5, keysOf)?.item.id).toBe('sso');
    expect(bestMatch('where are you based', cards, 0.1, keysOf)).toBeNull();
  });
});

describe('sameText', () => {
  it.each([
    { a: 'How much is it?', b: '  how   much is it', same: true },
    { a: 'Done!!', b: 'done', same: true },
    { a: 'Café', b: 'Cafe\u0301', same: true },
    { a: 'yes', b: 'no', same: false },
    { a: '?', b: '', same: false },
  ])('$a / $b', ({ a, b, same }) => {
    expect(sameText(a, b)).toBe(same);
  });
});
