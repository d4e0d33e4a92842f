import { describe, expect, it } from 'vitest';
import { graphemeCount } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import { emptyCodeGuide } from './codeGuide';
import { chatContextText, codeUserText, repairUserText, talkUserText, type ChatMessage } from './interviewUserTexts';

const P = PromptDefinition;
const CODE_HEAD =
  'Interview so far, oldest first. YOU is the candidate, THEM is the interviewer. The interviewer may have stated the problem or constraints out loud.\n\n';
const guide = { ...emptyCodeGuide, file: 'def f():\n    return 1', complete: true };

describe('codeUserText', () => {
  it.each([
    [
      'a fresh solve of one screenshot',
      ['THEM: sort it', 1, undefined, undefined, undefined],
      `${CODE_HEAD}THEM: sort it\n\nThe screenshot shows the coding challenge, in order (a long problem can span several). Read all of them.\n\nSolve the coding challenge.`,
    ],
    [
      'three screenshots, a blank transcript and an ask',
      ['  \n', 3, undefined, ' ', '  in Go please '],
      `${CODE_HEAD}(nothing said yet)\n\nThe 3 screenshots show the coding challenge, in order (a long problem can span several). Read all of them.\n\nThe candidate asks: in Go please\n\nSolve the coding challenge.`,
    ],
    [
      'a redo with a detail',
      ['T', 0, guide, ' keys may repeat ', undefined],
      `${CODE_HEAD}T\n\nYou already gave this solution:\n<previous_file>\ndef f():\n    return 1\n</previous_file>\n\nThen the interviewer added: "keys may repeat"\n\n${P.codeRedo}`,
    ],
    [
      'a redo with an empty detail',
      ['T', 0, guide, '', undefined],
      `${CODE_HEAD}T\n\nYou already gave this solution:\n<previous_file>\ndef f():\n    return 1\n</previous_file>\n\n${P.codeRedo}`,
    ],
    [
      'a retry, which sends no previous file',
      ['T', 2, undefined, 'keys may repeat', undefined],
      `${CODE_HEAD}T\n\nThe 2 screenshots show the coding challenge, in order (a long problem can span several). Read all of them.\n\nSolve the coding challenge.`,
    ],
    [
      'a previous guide without a file',
      ['T', 0, { ...emptyCodeGuide, sayFirst: 'Q?' }, 'd', undefined],
      `${CODE_HEAD}T\n\nSolve the coding challenge.`,
    ],
  ] as const)('%s', (_, [transcript, count, previous, detail, ask], expected) => {
    expect(codeUserText(transcript, count, previous, detail, ask)).toBe(expected);
  });

  it('fills the transcript as given, placeholders and dollar signs included', () => {
    expect(codeUserText('THEM: {{question}} costs $& $1', 0, undefined, undefined, undefined)).toContain(
      'THEM: {{question}} costs $& $1\n\n',
    );
  });
});

describe('chatContextText', () => {
  const messages = (count: number): ChatMessage[] =>
    Array.from({ length: count }, (_, i) => ({ role: i % 2 === 0 ? 'user' : 'assistant', text: `message ${i}` }));

  it('sends only the last ten messages, labelled by role, then the question', () => {
    const text = chatContextText('  What next?  ', messages(14));
    expect(text.startsWith(`${P.liveChatContext.rules}\n\n${P.liveChatContext.historyHeading}\n\n`)).toBe(true);
    expect(text).not.toContain('message 3\n');
    expect(text).toContain('User request:\n<reference>\nmessage 4\n</reference>\n\n');
    expect(text).toContain('norvu suggestion (not confirmed spoken):\n<reference>\nmessage 13\n</reference>\n\n');
    expect(text.match(/<reference>/g)).toHaveLength(10);
    expect(text.endsWith('</reference>\n\nCurrent user request:\n\nWhat next?')).toBe(true);
  });

  it('drops blank messages after taking the last ten, and the heading with them', () => {
    const history: ChatMessage[] = [...messages(10), { role: 'user', text: '  ' }];
    expect(chatContextText('q', history).match(/<reference>/g)).toHaveLength(9);
    expect(chatContextText('q', [{ role: 'assistant', text: '\n' }])).toBe(
      `${P.liveChatContext.rules}\n\nCurrent user request:\n\nq`,
    );
  });

  it('cuts a long message to 1,500 user-perceived characters and escapes markup', () => {
    const long = `<b> & c ${'👍🏽e\u0301'.repeat(1_000)}`;
    const text = chatContextText('q', [{ role: 'user', text: long }]);
    const quoted = /<reference>\n([\s\S]*)\n<\/reference>/.exec(text)?.[1] ?? '';
    expect(quoted.startsWith('&lt;b&gt; &amp; c ')).toBe(true);
    expect(quoted.endsWith(' [...]')).toBe(true);
    expect(graphemeCount(quoted.replace('&lt;b&gt; &amp; c ', '<b> & c ').slice(0, -' [...]'.length))).toBe(1_500);
    const exact = 'x'.repeat(1_500);
    expect(chatContextText('q', [{ role: 'user', text: exact }])).toContain(`\n${exact}\n`);
  });
});

describe('talkUserText', () => {
  it('lays out the call, the solution on screen, the screenshot note, the reminder and the context', () => {
    const history: ChatMessage[] = [{ role: 'user', text: 'earlier' }];
    expect(talkUserText('Why a heap?', 'THEM: why a heap', history, guide, true)).toBe(
      'The call so far, oldest first. YOU is the candidate, THEM is the other side.\n\nTHEM: why a heap\n\n' +
        "The solution on the candidate's screen:\n<solution>\ndef f():\n    return 1\n</solution>\n\n" +
        "The attached screenshot shows the candidate's screen.\n\n" +
        `${P.liveSpeechReminder}\n\n${chatContextText('Why a heap?', history)}`,
    );
  });

  it('leaves out what is not there', () => {
    const text = talkUserText('q', ' ', [], { ...emptyCodeGuide, file: ' ' }, false);
    expect(text).toBe(
      'The call so far, oldest first. YOU is the candidate, THEM is the other side.\n\n(nothing said yet)\n\n' +
        `${P.liveSpeechReminder}\n\n${chatContextText('q', [])}`,
    );
  });
});

describe('repairUserText', () => {
  it('sends the task, the failing file and the last 4,000 user-perceived characters of the output', () => {
    const output = `${'a'.repeat(1_000)}${'🧑‍💻o\u0308'.repeat(2_000)}`;
    const text = repairUserText(guide, output, 'the solve request');
    expect(text.startsWith('The previous solution failed its actual sandbox tests.')).toBe(true);
    expect(text).toContain('<original_task>\nthe solve request\n</original_task>\n<previous_file>\ndef f():');
    const kept = /<test_output>\n([\s\S]*)\n<\/test_output>/.exec(text)?.[1] ?? '';
    expect(kept).toBe('🧑‍💻o\u0308'.repeat(2_000));
    expect(graphemeCount(kept)).toBe(4_000);
    expect(repairUserText(guide, 'short', 't')).toContain('<test_output>\nshort\n</test_output>');
  });
});
