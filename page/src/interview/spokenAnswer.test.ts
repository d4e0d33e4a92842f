import { describe, expect, it } from 'vitest';
import { emptySpokenAnswer, parseSpokenAnswer } from './spokenAnswer';

describe('parseSpokenAnswer', () => {
  it('reads the fields and keeps numbered, indented and fenced lines in the points', () => {
    const reply = [
      '**SAY:** The heap keeps the next deadline on top.',
      'MORE: Each pop costs $O(\\log n)$.',
      'The map finds a task to cancel.',
      'POINTS:',
      '- heappush on insert',
      '',
      '1. pop until a live entry',
      '   which skips cancelled ones',
      '- ```python',
      'heapq.heappop(heap)',
      '',
      '```',
      '* last point',
      'That is all, thanks.',
      'SCRIPT: dropped',
      '- dropped too',
    ].join('\n');
    expect(parseSpokenAnswer(reply)).toEqual({
      say: 'The heap keeps the next deadline on top.',
      more: 'Each pop costs O(log n). The map finds a task to cancel.',
      points: [
        'heappush on insert',
        '1. pop until a live entry',
        '   which skips cancelled ones',
        '```python',
        'heapq.heappop(heap)',
        '',
        '```',
        'last point',
      ],
      script: '',
    });
  });

  it.each([
    ['Opening without a label\nmore: b', { say: 'Opening without a label', more: 'b' }],
    ['SAY: a\nSCRIPT: word for word\nPOINTS: - one\n- two', { script: 'word for word', points: ['one', 'two'] }],
    ['SAY: a\nPOINTS: none\n- two', { points: [] }],
    ['SAY: a\nPOINTS:\nunindented text\n- x', { points: [] }],
    // Before any list marker an indented line is no continuation.
    ['SAY: a\nPOINTS:\n   indented', { points: [] }],
    ['SAY: a\r\nMORE: b\r\nPOINTS:\r\n- c\r\n- d', { say: 'a', more: 'b', points: ['c', 'd'] }],
    ['SAY: a\nPOINTS:\n- ', { points: [] }],
  ])('%j', (reply, fields) => {
    expect(parseSpokenAnswer(reply)).toMatchObject(fields);
  });

  it('skips a label still arriving on the last line', () => {
    expect(parseSpokenAnswer('SAY: Yes, that works.\nPOI')).toEqual({ ...emptySpokenAnswer, say: 'Yes, that works.' });
  });
});
