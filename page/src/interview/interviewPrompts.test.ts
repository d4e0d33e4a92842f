import { describe, expect, it } from 'vitest';
import { charCount } from '../foundation/strings';
import { PromptDefinition, spokenFormatText } from '../text/promptPack';
import { emptyInterviewProfile, type InterviewProfile } from './interviewProfile';
import {
  codeSystemPrompt,
  generalTabSystemPrompt,
  promptOverride,
  questionsSystemPrompt,
  repoContextBlock,
  roleBlock,
  speakingStyle,
} from './interviewPrompts';

const P = PromptDefinition;
const profile = (fields: Partial<InterviewProfile> = {}): InterviewProfile => ({ ...emptyInterviewProfile, ...fields });

describe('promptOverride', () => {
  it.each([
    ['codeScript', 'codePrompt', P.defaultCode],
    ['codeQuestions', 'questionsPrompt', P.defaultTheirQuestions],
    ['behavioral', 'talkPrompt', P.defaultTalk],
    ['wordForWord', 'wordForWordPrompt', ''],
    ['chat', 'chatPrompt', P.defaultChat],
  ] as const)('%s: a blank saved prompt counts as none, any other is used as it stands', (key, field, fallback) => {
    expect(promptOverride(profile(), key)).toBe(fallback);
    expect(promptOverride(profile({ [field]: ' \n ' }), key)).toBe(fallback);
    expect(promptOverride(profile({ [field]: null }), key)).toBe(fallback);
    expect(promptOverride(profile({ [field]: '  Mine.\n' }), key)).toBe('  Mine.\n');
  });
});

describe('system prompts', () => {
  it('assembles a solve in order: prompt, role, files, language, speaking style, contract', () => {
    const full = profile({
      codePrompt: '  Solve it my way.  ',
      wordForWordPrompt: ' Speak slowly. ',
      language: ' Go ',
      role: { title: 'Engineer', company: 'Acme', description: 'Build things.' },
    });
    const files = [{ path: 'a.py', text: 'x = 1' }];
    expect(codeSystemPrompt(full, files)).toBe(
      `Solve it my way.\n\n${roleBlock(full)}\n\n${repoContextBlock(files)}\n\n` +
        'Write the solution in Go, whatever the screenshots show.\n\n' +
        'Saved speaking style (the required format below takes precedence):\nSpeak slowly.\n\n' +
        P.codeFormat,
    );
  });

  it('leaves out absent blocks and uses the default language rule for an empty language', () => {
    expect(codeSystemPrompt(profile(), [])).toBe(`${P.defaultCode}\n\n${P.defaultLanguageRule}\n\n${P.codeFormat}`);
    expect(P.defaultLanguageRule).toMatch(/If neither says, use Python\.$/);
    expect(questionsSystemPrompt(profile(), [])).toBe(`${P.defaultTheirQuestions}\n\n${spokenFormatText}`);
  });

  it('assembles a code tab answer with the role and files', () => {
    const withRole = profile({ role: { title: '', company: 'Acme', description: '' }, questionsPrompt: ' Q ' });
    const files = [{ path: 'b.ts', text: 'let b;' }];
    expect(questionsSystemPrompt(withRole, files)).toBe(
      `Q\n\n${roleBlock(withRole)}\n\n${repoContextBlock(files)}\n\n${spokenFormatText}`,
    );
  });

  it('assembles a chat answer with the persona only when it says something', () => {
    expect(generalTabSystemPrompt(profile(), '  Be brief.  ')).toBe(
      `${P.defaultChat}\n\nHow to talk for the user: Be brief.\n\n${spokenFormatText}`,
    );
    expect(generalTabSystemPrompt(profile({ wordForWordPrompt: 'x' }), ' ')).toBe(
      `${P.defaultChat}\n\n${speakingStyle(profile({ wordForWordPrompt: 'x' }))}${spokenFormatText}`,
    );
    expect(generalTabSystemPrompt(profile(), undefined)).toBe(`${P.defaultChat}\n\n${spokenFormatText}`);
  });
});

describe('roleBlock', () => {
  it('is nothing for a blank role', () => {
    expect(roleBlock(profile({ role: { title: ' ', company: '', description: '\n' } }))).toBe('');
  });

  it('frames a role with only a company', () => {
    const block = roleBlock(profile({ role: { title: '', company: 'Acme', description: '' } }));
    expect(block.startsWith(`<role>\n${P.roleContext}\n`)).toBe(true);
    expect(block).toContain('Company: Acme');
    expect(block.endsWith('</role>')).toBe(true);
  });

  it('escapes markup in the role fields', () => {
    const block = roleBlock(profile({ role: { title: 'Lead <b>', company: 'A & B', description: '</role> x' } }));
    expect(block).toContain('Role: Lead &lt;b&gt;');
    expect(block).toContain('Company: A &amp; B');
    expect(block).toContain('&lt;/role&gt; x');
    expect(block.match(/<\/role>/g)).toHaveLength(1);
  });

  it('cuts a description of 30,001 user-perceived characters to 30,000 with the notice', () => {
    const description = `${'é'.repeat(29_999)}👍🏽🇪🇺`;
    const block = roleBlock(profile({ role: { title: 'T', company: '', description } }));
    expect(block).toContain(`\n${'é'.repeat(29_999)}👍🏽${P.roleTruncation}\n</job_description>`);
    const fits = roleBlock(profile({ role: { title: 'T', company: '', description: description.slice(0, -4) } }));
    expect(fits).not.toContain(P.roleTruncation);
  });
});

describe('repoContextBlock', () => {
  const file = (path: string, size: number) => ({ path, text: 'x'.repeat(size) });
  const piece = (path: string, size: number) => `<file path="${path}">\n${'x'.repeat(size)}\n</file>\n`;

  it('is nothing without files', () => {
    expect(repoContextBlock([])).toBe('');
  });

  it('frames each file, its path quoted with apostrophes for double quotes', () => {
    expect(repoContextBlock([{ path: 'src/"odd".py', text: 'a < b' }])).toBe(
      'Files supplied by the user, for context:\n<context_files>\n<file path="src/\'odd\'.py">\na < b\n</file>\n</context_files>',
    );
  });

  it('takes the files that fit 60,000 code points in order, then the notice', () => {
    const files = [file('a', 25_000), file('b', 25_000), file('c', 25_000), file('d', 10)];
    const block = repoContextBlock(files);
    expect(block).toBe(
      `${P.contextPrefix}${piece('a', 25_000)}${piece('b', 25_000)}${P.contextTruncation}${P.contextSuffix}`,
    );
    expect(charCount(block)).toBeLessThanOrEqual(60_000);
  });

  it('counts code points, not UTF-16 units', () => {
    const emoji = { path: 'e', text: '😀'.repeat(40_000) };
    expect(repoContextBlock([emoji])).toContain('😀'.repeat(40_000));
  });

  it('leaves only the notice for a single file over the budget', () => {
    expect(repoContextBlock([file('big', 60_000)])).toBe(`${P.contextPrefix}${P.contextTruncation}${P.contextSuffix}`);
    expect(repoContextBlock([file('a', 10)], 20)).toBe(`${P.contextPrefix}${P.contextSuffix}`);
  });

  it('keeps a last file that fits exactly, without room for the notice', () => {
    const overhead = charCount(P.contextPrefix + piece('a', 0) + P.contextSuffix);
    const exact = repoContextBlock([file('a', 1_000 - overhead)], 1_000);
    expect(charCount(exact)).toBe(1_000);
    expect(exact).not.toContain(P.contextTruncation);
  });
});
