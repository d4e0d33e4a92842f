import { describe, expect, it } from 'vitest';
import { emptyTalkAnswer, parseTalkAnswer } from './talkAnswer';

describe('parseTalkAnswer', () => {
  it('reads every field of a whole reply', () => {
    const reply = [
      'CONCISE: I would start by reproducing the slow checkout.',
      'It happens with large carts.',
      '**MORE:** Then I would profile the pricing call.',
      '',
      'It changed last week.',
      'KIND: Technical',
      'STORY: "Checkout latency | Pricing rewrite"',
      'SUMMARY:',
      '- Reproduce first',
      '* **Profile** pricing -',
      '-',
      '• Compare builds, $O(n)$',
      'EXPANDED: A quick check:',
      '```python',
      'def timed(stage):',
      '    MORE: not a label',
      '```',
      '  Then compare **both** builds.  ',
      'CONCISE SCRIPT: Say it slowly.',
    ].join('\n');
    expect(parseTalkAnswer(reply)).toEqual({
      kind: 'technical',
      concise: 'I would start by reproducing the slow checkout. It happens with large carts.',
      more: 'Then I would profile the pricing call.\n\nIt changed last week.',
      story: 'Checkout latency | Pricing rewrite',
      summary: ['Reproduce first', 'Profile pricing', 'Compare builds, O(n)'],
      expanded:
        'A quick check:\n```python\ndef timed(stage):\n    MORE: not a label\n```\nThen compare **both** builds.',
      conciseScript: 'Say it slowly.',
      expandedScript: '',
    });
  });

  it.each([
    ['KIND: System Design', { kind: 'system_design' }],
    ['KIND: behavioural', { kind: 'general' }],
    ['kind: behavioral', { kind: 'behavioral' }],
    ["STORY: 'Billing'", { story: 'Billing' }],
    ['Just an opening line\nMore: and more', { concise: 'Just an opening line', more: 'and more' }],
    ['## CONCISE\nHeading style', { concise: 'Heading style' }],
    ['EXPANDED:\n```\nSUMMARY: code\n```\nSUMMARY:\n- a', { expanded: '```\nSUMMARY: code\n```', summary: ['a'] }],
    ['CONCISE: a\r\nMORE: b\rKIND: technical', { concise: 'a', more: 'b', kind: 'technical' }],
  ])('%j', (reply, fields) => {
    expect(parseTalkAnswer(reply)).toMatchObject(fields);
  });

  it('leaves no story for none or an empty value', () => {
    for (const line of ['STORY: None', 'STORY:   ', 'STORY: ""'])
      expect(parseTalkAnswer(line)).not.toHaveProperty('story');
  });

  it('skips a label still arriving on the last line and switches once it is whole', () => {
    expect(parseTalkAnswer('CONCISE: Yes.\nSUMMARY:\n- a\nEXPAN')).toMatchObject({ summary: ['a'], expanded: '' });
    expect(parseTalkAnswer('CONCISE: Yes.\nSUMMARY:\n- a\nEXPANDED:\nmore depth')).toMatchObject({
      summary: ['a'],
      expanded: 'more depth',
    });
  });

  it('gives the empty answer for an empty reply', () => {
    expect(parseTalkAnswer('')).toEqual(emptyTalkAnswer);
  });
});
