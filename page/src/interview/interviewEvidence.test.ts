import { describe, expect, it } from 'vitest';
import { graphemeCount } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import { interviewEvidence, storyTitle } from './interviewEvidence';
import { emptyInterviewProfile, type InterviewProfile, type InterviewStory } from './interviewProfile';
import { targetRoleBlock } from './roleBlock';
import { rankStories, storyContext, storyTerms } from './storyRanking';

const story = (title: string, text: string, tags?: string[]): InterviewStory => ({ id: title, title, text, tags });

describe('targetRoleBlock', () => {
  it.each([
    ['all blank', { title: ' ', company: '', description: '\n' }, ''],
    [
      'only a company',
      { title: '', company: 'Globex', description: '' },
      `<role>\n${PromptDefinition.roleContext}\nCompany: Globex\n</role>`,
    ],
    [
      'markup in the fields',
      { title: 'Lead <b>engineer</b>', company: 'A & B', description: 'Ship </job_description> fast' },
      `<role>\n${PromptDefinition.roleContext}\nRole: Lead &lt;b&gt;engineer&lt;/b&gt;\nCompany: A &amp; B\n<job_description>\nShip &lt;/job_description&gt; fast\n</job_description>\n</role>`,
    ],
  ])('%s', (_name, role, block) => {
    expect(targetRoleBlock(role)).toBe(block);
  });

  it('cuts a description of 30,001 clusters to 30,000 with the notice', () => {
    const description = `${'é'.repeat(29_999)}👍🏽🇫🇷`;
    const block = targetRoleBlock({ title: 'Engineer', company: '', description });
    expect(block).toContain(`${'é'.repeat(29_999)}👍🏽${PromptDefinition.roleTruncation}\n</job_description>`);
    const whole = targetRoleBlock({ title: '', company: '', description: description.slice(0, -4) });
    expect(whole).not.toContain('truncated');
  });
});

describe('story terms and ranking', () => {
  it.each([
    [
      'folds, drops stop and question words, strips plurals and endings',
      'Describe the Migrations we Deployed, José!',
      ['migration', 'deploy', 'jose'],
    ],
    ['keeps short and -ss/-us/-is words', 'bus status class analysis', ['bus', 'status', 'class', 'analysis']],
    ['strips -ing only when three characters remain', 'scaling sing bring', ['scal', 'sing', 'bring']],
    ['pairs CJK clusters, a lone one stands alone', '数据迁移 和 API', ['数据', '据迁', '迁移', '和', 'api']],
  ])('%s', (_name, text, terms) => {
    expect([...storyTerms(text)]).toEqual(terms);
  });

  const stories = [
    story('Billing outage', 'We lost invoices for a day and rebuilt the queue.'),
    story('Hiring plan', 'I grew the team from three to nine engineers.', ['team growth']),
    story('', '   '),
    story('Kafka migration', 'Moved the pipeline to Kafka with zero downtime.', ['streaming']),
    story('Mentoring', 'Coached two juniors through their first launches.'),
  ];

  it('puts a named story first, then one named in the context, then by score, then profile order', () => {
    const order = rankStories(
      stories,
      'Tell me about the hiring plan and your pipeline',
      'We talked about the billing outage.',
    );
    expect(order).toEqual([1, 0, 3]);
  });

  it('weighs title terms and prefixes above words of the text', () => {
    // "stream" is a prefix of the tag term "streaming"; "invoices" only occurs in a story's text.
    expect(rankStories(stories, 'How do you stream data?', '')).toEqual([3]);
    expect(rankStories(stories, 'What about invoices and engineers?', '')).toEqual([0, 1]);
  });

  it('offers every story with text when none fits', () => {
    expect(rankStories(stories, 'What is your favourite colour?', '')).toEqual([0, 1, 3, 4]);
  });

  it('needs a tag of more than one term to name a story', () => {
    expect(rankStories(stories, 'Any team growth lessons?', '')[0]).toBe(1);
    const oneTermTag = story('Zed', 'x', ['streaming']);
    const titled = story('Streaming platform launch', 'y');
    expect(rankStories([oneTermTag, titled], 'Why?', 'We built the streaming platform.')).toEqual([1, 0]);
  });

  it('ranks against the last 6,000 of the previous question and the conversation', () => {
    expect(storyContext('Earlier?', 'THEM: now')).toBe('Earlier?\nTHEM: now');
    expect(graphemeCount(storyContext('x', '🙂'.repeat(7_000)))).toBe(6_000);
  });
});

describe('interviewEvidence', () => {
  const profile: InterviewProfile = {
    ...emptyInterviewProfile,
    intro: '  Backend engineer, eight years.  ',
    role: { title: 'Staff Engineer', company: 'Globex', description: '' },
    stories: [
      story('Billing outage', ' We lost invoices for a day. '),
      story('', 'One two three four five six seven eight.'),
      story('Kafka migration', 'Moved the pipeline to Kafka.'),
    ],
  };

  it('gives the intro, the ranked stories and the target role last, fitted', () => {
    const input = interviewEvidence(
      profile,
      'Tell me about the Kafka migration.',
      'THEM: Tell me about the Kafka migration.',
      'Speak plainly.',
      PromptDefinition,
      'Earlier: the billing outage?',
      'Current user request: ...',
    );
    expect(input.sources.map((source) => [source.id, source.title, source.kind])).toEqual([
      ['conversation', 'Actual conversation', 'conversation'],
      ['candidate-intro', 'Candidate background', 'candidate'],
      ['story-2', 'Kafka migration', 'story'],
      ['story-0', 'Billing outage', 'story'],
      ['target-role', 'Target role', 'target-role'],
    ]);
    expect(input.sources[1]?.text).toBe('Backend engineer, eight years.');
    expect(input.sources[3]?.text).toBe('We lost invoices for a day.');
    expect(input.sources[4]?.text).toBe(targetRoleBlock(profile.role));
    expect(input.taskContext).toBe('Current user request: ...');
    expect(input.preferences).toBe('Speak plainly.');
  });

  it('titles an untitled story by its first six words', () => {
    expect(storyTitle({ title: '', text: 'One two three four five six seven eight.' })).toBe(
      'One two three four five six…',
    );
    expect(storyTitle({ title: '', text: 'Short one.' })).toBe('Short one.');
    expect(storyTitle({ title: ' Named ', text: 'x' })).toBe('Named');
  });

  it('leaves the task context out when none is given', () => {
    const input = interviewEvidence(emptyInterviewProfile, 'Why us?', '', '');
    expect(input).toEqual({ question: 'Why us?', conversation: '', sources: [], preferences: '' });
  });
});
