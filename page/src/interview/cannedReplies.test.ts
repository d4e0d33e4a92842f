// The preview's fake model answers each interview prompt in its format, so the interview views can
// be tried in a browser with complete answers.
import { describe, expect, it } from 'vitest';
import { fakeModelReply } from '../foundation/preview/fakeReply';
import { PromptDefinition, spokenFormatText } from '../text/promptPack';
import { answerParts } from './answerParts';
import { missingGuideParts, parseCodeGuide } from './codeGuide';
import { parseSpokenAnswer } from './spokenAnswer';
import { parseTalkAnswer } from './talkAnswer';

describe('canned interview replies', () => {
  it('answers the code system prompt with a complete guide', () => {
    const guide = parseCodeGuide(fakeModelReply(PromptDefinition.codeFormat, 'Solve the coding challenge.'));
    expect(guide).toMatchObject({ language: 'python', fileName: 'solution.py', complete: true, clarification: false });
    expect(guide.file.split('\n')).toHaveLength(2);
    expect(guide.sayFirst).not.toBe('');
    expect(guide.script).not.toBe('');
    expect(missingGuideParts(guide)).toEqual([]);
  });

  it('answers the behavioural format with a whole answer', () => {
    const format = `${PromptDefinition.liveSpeechRules}\n\n${PromptDefinition.talkRequired}`;
    const answer = parseTalkAnswer(fakeModelReply(format, '{}'));
    expect(answer).toMatchObject({ kind: 'general', summary: [], expanded: '' });
    expect(answer).not.toHaveProperty('story');
    expect(answerParts(answer).lead).not.toBe('');
    expect(answer.more).not.toBe('');
  });

  it('answers the spoken format with a whole answer', () => {
    const answer = parseSpokenAnswer(fakeModelReply(spokenFormatText, 'question'));
    expect(answer.say).not.toBe('');
    expect(answer.more).not.toBe('');
    expect(answer.points).toEqual([]);
  });
});
