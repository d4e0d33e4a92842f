import { describe, expect, it } from 'vitest';
import { answerParts, answerText, splitLead } from './answerParts';
import { emptySpokenAnswer } from './spokenAnswer';
import { emptyTalkAnswer } from './talkAnswer';

describe('splitLead', () => {
  it.each([
    ['Dr. Lee built it. It ran for years.', 'Dr. Lee built it.', 'It ran for years.'],
    ['Yes. I built the cache layer. Then it shipped.', 'Yes. I built the cache layer.', 'Then it shipped.'],
    [
      'We used a queue, e.g. Kafka, for all events. It scaled.',
      'We used a queue, e.g. Kafka, for all events.',
      'It scaled.',
    ],
    ['I met J.R. Smith at the summit today. He agreed.', 'I met J.R. Smith at the summit today.', 'He agreed.'],
    ['He said "we ship it now." Then we did.', 'He said "we ship it now."', 'Then we did.'],
    ['Did the cache really help here (at all)? Yes.', 'Did the cache really help here (at all)?', 'Yes.'],
    ['It runs in 3.5 seconds on one core, fine.', 'It runs in 3.5 seconds on one core, fine.', ''],
    ['One sentence only, said out loud.', 'One sentence only, said out loud.', ''],
    ['Short one. ', 'Short one.', ''],
    [
      '  我们先在测试环境里复现这个问题，确认原因以后再去优化查询。接下来检查日志。 ',
      '我们先在测试环境里复现这个问题，确认原因以后再去优化查询。',
      '接下来检查日志。',
    ],
    ['先复现。再优化。', '先复现。再优化。', ''],
    ['', '', ''],
  ])('%j', (text, lead, rest) => {
    expect(splitLead(text)).toEqual([lead, rest]);
  });
});

describe('answerParts', () => {
  it('splits a behavioural answer', () => {
    const answer = {
      ...emptyTalkAnswer,
      concise: 'I would reproduce it first. Then profile.',
      more: ' It changed last week. ',
      summary: ['a'],
      expanded: 'depth',
      expandedScript: 'script',
    };
    expect(answerParts(answer)).toEqual({
      lead: 'I would reproduce it first.',
      continuation: 'Then profile.\n\nIt changed last week.',
      support: ['a'],
      detail: 'depth',
      legacyScripts: ['script'],
    });
    expect(answerText(answer)).toBe('I would reproduce it first.\n\nThen profile.\n\nIt changed last week.');
  });

  it('splits a spoken answer', () => {
    const answer = { ...emptySpokenAnswer, say: 'The heap keeps the order.', points: ['p'], script: 's' };
    expect(answerParts(answer)).toEqual({
      lead: 'The heap keeps the order.',
      continuation: '',
      support: ['p'],
      detail: '',
      legacyScripts: ['s'],
    });
    expect(answerText(answer)).toBe('The heap keeps the order.');
    expect(answerText(emptySpokenAnswer)).toBe('');
  });
});
