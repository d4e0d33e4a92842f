import { describe, expect, it } from 'vitest';
import { isEmptySuggestion, parseSuggestion, type Suggestion } from './suggestionParser';

const empty: Suggestion = { say: '', more: '', notes: [], sources: [], code: '' };

describe('parseSuggestion', () => {
  it.each<{ name: string; reply: string; parsed: Partial<Suggestion> }>([
    {
      name: 'all sections',
      reply: [
        'SAY: We can have you live by Friday.',
        'MORE: Setup takes a day. Then we import your data.',
        'NOTE: Migration is free under 10k records.',
        'NOTE: Ask who owns the CRM.',
        'SOURCES: pricing.md, onboarding.md',
      ].join('\n'),
      parsed: {
        say: 'We can have you live by Friday.',
        more: 'Setup takes a day. Then we import your data.',
        notes: ['Migration is free under 10k records.', 'Ask who owns the CRM.'],
        sources: ['pricing.md', 'onboarding.md'],
      },
    },
    {
      name: 'bold label and curly quotes',
      reply: '**SAY:** “Happy to walk you through it.”',
      parsed: { say: 'Happy to walk you through it.' },
    },
    {
      name: 'straight quotes, only one pair removed',
      reply: 'SAY: ""Quoted twice""',
      parsed: { say: '"Quoted twice"' },
    },
    {
      name: 'a lone quote mark is kept',
      reply: 'SAY: "',
      parsed: { say: '"' },
    },
    {
      name: 'labels behind list bullets, in any case',
      reply: 'say: Sure.\n- NOTE: First.\n* note: Second.',
      parsed: { say: 'Sure.', notes: ['First.', 'Second.'] },
    },
    {
      name: 'a note continued on the next line',
      reply: 'SAY: Yes.\nNOTE: The discount applies\nonly to annual plans.',
      parsed: { say: 'Yes.', notes: ['The discount applies only to annual plans.'] },
    },
    {
      name: 'an empty note is dropped',
      reply: 'SAY: Yes.\nNOTE:\nNOTE: Real one.',
      parsed: { say: 'Yes.', notes: ['Real one.'] },
    },
    {
      name: 'sources of none, backticks, full stops and continuation lines',
      reply: 'SAY: Ok.\nSOURCES: `faq.md`.\n"terms.md", none\nSOURCES: None',
      parsed: { say: 'Ok.', sources: [] },
    },
    {
      name: 'sources continued on a second line',
      reply: 'SAY: Ok.\nSOURCES: `faq.md`.\n"terms.md", none',
      parsed: { say: 'Ok.', sources: ['faq.md', 'terms.md'] },
    },
    {
      name: 'code in a fence keeps indentation and ends at a NOTE',
      reply: [
        'SAY: Use a hash map.',
        'CODE:',
        '```python',
        'def two_sum(nums, target):',
        '    seen = {}',
        '',
        '    return seen',
        '```',
        'NOTE: O(n) time.',
        'SOURCES: none',
      ].join('\n'),
      parsed: {
        say: 'Use a hash map.',
        code: 'def two_sum(nums, target):\n    seen = {}\n\n    return seen',
        notes: ['O(n) time.'],
      },
    },
    {
      name: 'code on the label line and a bold note inside the code',
      reply: 'SAY: Here.\nCODE: x = 1\n**NOTE:** still code\nSOURCES: a.md',
      parsed: { say: 'Here.', code: 'x = 1\n**NOTE:** still code', sources: ['a.md'] },
    },
    {
      name: 'no label at all becomes say',
      reply: 'Just tell them\nit ships Monday.',
      parsed: { say: 'Just tell them it ships Monday.' },
    },
    {
      name: 'a label later in the line is plain text',
      reply: 'Answer SAY: this',
      parsed: { say: 'Answer SAY: this' },
    },
    {
      name: 'no-break spaces are trimmed',
      reply: 'SAY:\u00a0 Yes.\u00a0',
      parsed: { say: 'Yes.' },
    },
    {
      name: 'repeated SAY lines are joined',
      reply: 'SAY: One.\nSAY: Two.',
      parsed: { say: 'One. Two.' },
    },
    { name: 'empty text', reply: '', parsed: {} },
  ])('$name', ({ reply, parsed }) => {
    expect(parseSuggestion(reply)).toEqual({ ...empty, ...parsed });
  });
});

describe('isEmptySuggestion', () => {
  it.each([
    { reply: 'CODE: x = 1\nSOURCES: a.md', isEmpty: true },
    { reply: 'MORE: only more', isEmpty: true },
    { reply: 'NOTE: only a note', isEmpty: false },
    { reply: 'SAY: hi', isEmpty: false },
  ])('$reply', ({ reply, isEmpty }) => {
    expect(isEmptySuggestion(parseSuggestion(reply))).toBe(isEmpty);
  });
});

describe('streaming', () => {
  const reply = [
    '**SAY:** “We support SAML and OIDC.”',
    'MORE: Okta works out of the box.',
    '- NOTE: Ask which IdP they use.',
    'CODE:',
    '```',
    '  saml: true',
    '```',
    'SOURCES: sso.md, `security.md`.',
  ].join('\n');

  it('parses every prefix of a streamed reply, ending with the full record', () => {
    const seen: Suggestion[] = [];
    for (let end = 0; end <= reply.length; end++) seen.push(parseSuggestion(reply.slice(0, end)));
    expect(seen.at(-1)).toEqual({
      say: 'We support SAML and OIDC.',
      more: 'Okta works out of the box.',
      notes: ['Ask which IdP they use.'],
      sources: ['sso.md', 'security.md'],
      code: '  saml: true',
    });
    // At every line boundary after the first line, later sections leave the spoken line alone
    // (inside a line, a label still cut off reads as text of the section above).
    seen.forEach((record, end) => {
      if (end > reply.indexOf('\n') && reply[end - 1] === '\n') expect(record.say).toBe('We support SAML and OIDC.');
    });
  });

  it('shows text cut off before its label as say until the label completes', () => {
    expect(parseSuggestion('SA').say).toBe('SA');
    expect(parseSuggestion('SAY').say).toBe('SAY');
    expect(parseSuggestion('SAY:').say).toBe('');
  });
});
