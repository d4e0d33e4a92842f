import { describe, expect, it } from 'vitest';
import {
  EVIDENCE_SELECTION_SHAPE,
  LIVE_REPLY_FORMAT,
  PromptDefinition,
  callLanguageRule,
  liveSystemPrompt,
  spokenFormatText,
} from './promptPack';
import { parseSuggestion } from './suggestionParser';

const PLACEHOLDER = /\{\{[A-Za-z]+\}\}/;

describe('live system prompt', () => {
  it('fills every placeholder', () => {
    expect(liveSystemPrompt).not.toMatch(PLACEHOLDER);
    expect(spokenFormatText).not.toMatch(PLACEHOLDER);
  });

  it('ends the rules with the reply format, then language, speech and provenance rules, each after a blank line', () => {
    const format = `Reply in exactly this format, nothing else:\n${LIVE_REPLY_FORMAT.join('\n')}\n\n`;
    const tail = `${callLanguageRule}\n\n${PromptDefinition.liveSpeechRules}\n\n${PromptDefinition.liveChatContext.rules}`;
    expect(liveSystemPrompt.endsWith(format + tail)).toBe(true);
    expect(liveSystemPrompt.startsWith("You are norvu, whispering in the user's ear during a live call.")).toBe(true);
  });

  it('asks for labels the suggestion parser reads', () => {
    // A reply echoing each demanded line must land in the matching field.
    const echoed = parseSuggestion(LIVE_REPLY_FORMAT.join('\n'));
    expect(echoed.say).toBe('<the words>');
    expect(echoed.more).toMatch(/^<optional: the next sentences/);
    expect(echoed.notes).toHaveLength(1);
    expect(echoed.code).toMatch(/^<only when asked/);
    expect(echoed.sources).toEqual(['<pack file names you used', 'comma-separated', 'or none>']);
  });
});

describe('evidence selection', () => {
  it('demands a JSON shape that is itself valid JSON', () => {
    const shape = JSON.parse(EVIDENCE_SELECTION_SHAPE) as Record<string, unknown>;
    expect(Object.keys(shape)).toEqual([
      'subject',
      'question',
      'answerability',
      'facts',
      'unknown',
      'tone',
      'uncertainty',
    ]);
    expect(PromptDefinition.evidenceSelection.rules).toContain(`Return JSON only:\n${EVIDENCE_SELECTION_SHAPE}`);
  });

  it('keeps the selection and answer rules free of placeholders', () => {
    const { rules, answerRules, unknownRules } = PromptDefinition.evidenceSelection;
    for (const text of [rules, answerRules, unknownRules]) expect(text).not.toMatch(PLACEHOLDER);
  });
});

describe('prompt pack', () => {
  it('keeps its keys in their order', () => {
    expect(Object.keys(PromptDefinition)).toEqual([
      'liveSuggestionRules',
      'liveChatContext',
      'defaultTalk',
      'defaultCode',
      'talkRequired',
      'codeFormat',
      'languageRule',
      'defaultLanguageRule',
      'talkUser',
      'talkImages',
      'codeUser',
      'codeImages',
      'codePrevious',
      'codeDetail',
      'codeRedo',
      'codeSolve',
      'codeAsk',
      'emptyTranscript',
      'maxRoleCharacters',
      'temperature',
      'thinkingOptions',
      'maxRepoCharacters',
      'storySearchStopwords',
      'storyQuestionWords',
      'storyTitleWeight',
      'storyPrefixLength',
      'roleContext',
      'roleTruncation',
      'roleDescription',
      'contextPrefix',
      'contextSuffix',
      'contextTruncation',
      'defaultTheirQuestions',
      'liveSpeechRules',
      'liveSpeechReminder',
      'defaultChat',
      'spokenFormat',
      'storySelection',
      'evidenceSelection',
      'codeRepair',
      'codeRepairOutputCharacters',
    ]);
  });

  it('gives the interview templates only the placeholders they are filled with', () => {
    const placeholders = (text: string) => [...text.matchAll(/\{\{([A-Za-z]+)\}\}/g)].map((match) => match[1]);
    expect(placeholders(PromptDefinition.codeRepair)).toEqual(['task', 'file', 'output']);
    for (const key of ['defaultTalk', 'defaultCode', 'talkRequired', 'codeFormat', 'defaultTheirQuestions'] as const) {
      expect(placeholders(PromptDefinition[key]), key).toEqual([]);
    }
  });
});
