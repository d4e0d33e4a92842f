// The preview's fake model answers each interview prompt in its format, so the interview views can
// be tried in a browser with complete answers.
import { describe, expect, it } from 'vitest';
import { fakeModelReply } from '../foundation/preview/fakeReply';
import { CODE_REPLY_FORMAT, TALK_REPLY_FORMAT } from '../text/interviewTexts';
import { PromptDefinition, spokenFormatText } from '../text/promptPack';
import { answerParts } from './answerParts';
import { missingGuideParts, parseCodeGuide } from './codeGuide';
import { emptyInterviewProfile } from './interviewProfile';
import { codeSystemPrompt, generalTabSystemPrompt, questionsSystemPrompt, talkAnswerFormat } from './interviewPrompts';
import { mergePages, parseExtraction, readScreensPrompt, readScreensUser } from './repoPages';
import { parseSpokenAnswer } from './spokenAnswer';
import { parseTalkAnswer } from './talkAnswer';

const profile = { ...emptyInterviewProfile, role: { title: 'Engineer', company: 'Acme', description: '' } };

describe('canned interview replies', () => {
  it('answers the code system prompt with a complete guide', () => {
    const system = codeSystemPrompt(profile, [{ path: 'a.py', text: 'x' }]);
    const guide = parseCodeGuide(fakeModelReply(system, 'Solve the coding challenge.'));
    expect(guide).toMatchObject({ language: 'python', fileName: 'solution.py', complete: true, clarification: false });
    expect(guide.file.split('\n')).toHaveLength(2);
    expect(guide.sayFirst).not.toBe('');
    expect(guide.script).not.toBe('');
    expect(missingGuideParts(guide)).toEqual([]);
  });

  it('answers the behavioural format with a whole answer', () => {
    const system = `${talkAnswerFormat}\n\n${PromptDefinition.evidenceSelection.answerRules}`;
    const answer = parseTalkAnswer(fakeModelReply(system, '{}'));
    expect(answer).toMatchObject({ kind: 'general', summary: [], expanded: '' });
    expect(answer).not.toHaveProperty('story');
    expect(answerParts(answer).lead).not.toBe('');
    expect(answer.more).not.toBe('');
  });

  it.each([
    ['a code tab', questionsSystemPrompt(profile, [])],
    ['the chat tab', generalTabSystemPrompt(profile, 'Be brief.')],
  ])('answers %s with a whole spoken answer', (_, system) => {
    const answer = parseSpokenAnswer(fakeModelReply(system, 'question'));
    expect(answer.say).not.toBe('');
    expect(answer.more).not.toBe('');
    expect(answer.points).toEqual([]);
  });

  it('reads collector screens as one numbered page that stitches into a file', () => {
    const pages = parseExtraction(fakeModelReply(readScreensPrompt, readScreensUser));
    expect(pages).toEqual([{ path: 'src/example.py', firstLine: 1, lines: [expect.any(String), expect.any(String)] }]);
    expect(mergePages(pages).files).toMatchObject([{ path: 'src/example.py', lineCount: 2, missing: [] }]);
  });
});

describe('the reply formats the prompts demand', () => {
  it('read back into the fields they describe', () => {
    const talk = parseTalkAnswer(TALK_REPLY_FORMAT.join('\n'));
    expect(talk.concise).toMatch(/^<one short, natural sentence/);
    expect(talk.more).toMatch(/^<optional: a few short spoken sentences/);
    expect(talk.story).toMatch(/^<titles of the story blocks/);
    expect(talk.summary).toEqual([expect.stringMatching(/^<optional: up to four short supporting points/)]);
    expect(talk.expanded).toMatch(/^<Optional supporting depth/);

    const spoken = parseSpokenAnswer(spokenFormatText.slice(spokenFormatText.indexOf('SAY:')));
    expect(spoken.say).toMatch(/^<one short, natural sentence/);
    expect(spoken.points).toEqual([expect.stringMatching(/^<optional: up to four supporting facts/)]);

    const guide = parseCodeGuide(CODE_REPLY_FORMAT.join('\n'));
    expect(guide).toMatchObject({ language: '<lowercase language>', fileName: '<file name>', complete: true });
    expect(guide.sayFirst).toMatch(/^<one short sentence giving the actual approach/);
    expect(guide.file).toMatch(/^<complete runnable source/);
    expect(guide.walkthrough).toMatch(/^<short natural explanation/);
  });
});
