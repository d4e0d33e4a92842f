import { describe, expect, it } from 'vitest';
import { parseSession } from './interviewSession';

const turn = {
  id: 't',
  question: 'Why?',
  withScreen: true,
  reply: { talk: { _0: { concise: 'Because.' } } },
  state: { done: {} },
};
const guide = { guide: { file: 'x = 1' }, at: '2026-03-01T10:15:30Z', screenshots: ['interview-1-1.jpg'] };
const setup = { id: 'c', kind: 'code', title: 'Code', length: 'both' };
const tab = (fields: object = {}) => ({ setup, turns: [turn], guides: [guide], ...fields });
const file = (fields: object = {}) => JSON.stringify({ tabs: [tab(fields)] });
const withTurn = (fields: object) => file({ turns: [{ ...turn, ...fields }] });
const withGuide = (fields: object) => file({ guides: [{ ...guide, ...fields }] });
const withRepo = (repository: unknown) => JSON.stringify({ tabs: [], repository });
const sourceFile = {
  path: 'a.py',
  lineCount: 1,
  text: 'a',
  hasUnnumberedPages: false,
  missing: [[1, 2]],
  conflicts: [3],
};

describe('parseSession refuses a file of the wrong shape', () => {
  it.each([
    ['not JSON', '{', 'Invalid interview session'],
    ['a list', '[]', 'Invalid interview session'],
    ['a tab that is not an object', JSON.stringify({ tabs: [1] }), 'Invalid interview session'],
    ['a tab without guides', file({ guides: undefined }), 'Invalid interview tab'],
    ['a setup of unknown kind', file({ setup: { ...setup, kind: 'quiz' } }), 'Invalid interview tab'],
    ['a setup without title', file({ setup: { id: 'c', kind: 'code' } }), 'Invalid interview tab'],
    ['a setup that is text', file({ setup: 'code' }), 'Invalid interview session'],
    ['a turn without question', withTurn({ question: 3 }), 'Invalid interview turn'],
    ['a reply of neither kind', withTurn({ reply: { said: {} } }), 'Invalid interview reply'],
    ['a reply whose inner value is text', withTurn({ reply: { talk: 'x' } }), 'Invalid interview session'],
    ['an unknown state', withTurn({ state: { paused: {} } }), 'Invalid interview state'],
    ['a guide entry without date', withGuide({ at: 'yesterday' }), 'Invalid interview guide date'],
    ['a guide that is not an object', withGuide({ guide: [] }), 'Invalid interview session'],
    ['a transcript that is a number', withGuide({ sourceTranscript: 1 }), 'Invalid interview source transcript'],
    ['a negative screenshot count', withGuide({ sourceScreenshotCount: -1 }), 'Invalid interview source screenshots'],
    ['a repository that is a list', withRepo([]), 'Invalid interview session'],
    ['repository files not a list', withRepo({ files: {} }), 'Invalid repository'],
    ['a repository file without count', withRepo({ files: [{ path: 'a' }] }), 'Invalid repository file'],
    ['a source without files', withRepo({ files: [], source: {} }), 'Invalid repository source'],
    [
      'a source range a > b',
      withRepo({ files: [], source: { files: [{ ...sourceFile, missing: [[3, 2]] }] } }),
      'Invalid repository source file',
    ],
    [
      'a source without hasUnnumberedPages',
      withRepo({ files: [], source: { files: [{ ...sourceFile, hasUnnumberedPages: 'no' }] } }),
      'Invalid repository source file',
    ],
    ['no tabs, talk or guides', JSON.stringify({ repository: { files: [] } }), 'Invalid interview session'],
  ])('%s', (_name, text, error) => {
    expect(() => parseSession(text)).toThrow(new Error(error));
  });
});

describe('parseSession reads', () => {
  it('a saved length of "short" as both, and answers laid over the empty answer', () => {
    const session = parseSession(file({ setup: { ...setup, length: 'short' } }));
    const [saved] = session.tabs;
    expect(saved?.setup.length).toBe('both');
    expect(saved?.turns[0]?.reply).toEqual({
      kind: 'talk',
      answer: expect.objectContaining({ kind: 'general', concise: 'Because.', summary: [], expanded: '' }),
    });
    expect(saved?.turns[0]?.withScreen).toBe(true);
    expect(saved?.guides[0]?.guide).toEqual(
      expect.objectContaining({ file: 'x = 1', walkthrough: '', complete: false }),
    );
  });

  it.each([
    [{ failed: {} }, { kind: 'failed', message: "Couldn't answer." }],
    [{ failed: { _0: 'Quota' } }, { kind: 'failed', message: 'Quota' }],
    [{ incomplete: {} }, { kind: 'incomplete', missing: [] }],
    [{ incomplete: { _0: ['the code'] } }, { kind: 'incomplete', missing: ['the code'] }],
    [{ cancelled: {} }, { kind: 'cancelled' }],
    [{ streaming: {} }, { kind: 'streaming' }],
  ])('the state %j', (state, expected) => {
    expect(parseSession(withTurn({ state })).tabs[0]?.turns[0]?.state).toEqual(expected);
  });

  it('a spoken reply, and screenshots that are not a list as none', () => {
    const session = parseSession(
      file({
        turns: [{ ...turn, reply: { spoken: { _0: { say: 'Hi', points: ['a', 2] } } } }],
        guides: [{ ...guide, screenshots: 'x', sourceScreenshotCount: 2 }],
      }),
    );
    expect(session.tabs[0]?.turns[0]?.reply).toEqual({
      kind: 'spoken',
      answer: { say: 'Hi', more: '', points: ['a'], script: '' },
    });
    expect(session.tabs[0]?.guides[0]).toEqual(expect.objectContaining({ screenshots: [], sourceScreenshotCount: 2 }));
  });

  it('a repository with its source', () => {
    const session = parseSession(
      withRepo({ files: [{ path: 'a.py', lineCount: 1 }], source: { files: [sourceFile] } }),
    );
    expect(session.repository).toEqual({ files: [{ path: 'a.py', lineCount: 1 }], source: { files: [sourceFile] } });
  });

  it('the earlier form: a code tab with its guide, then a behavioral tab with the answers', () => {
    const session = parseSession(
      JSON.stringify({
        talk: [{ question: 'Tell me', answer: { concise: 'Sure' } }, { answer: { more: 'More' } }],
        guides: [guide],
      }),
    );
    expect(session.tabs.map((t) => [t.setup.kind, t.turns.length, t.guides.length])).toEqual([
      ['code', 0, 1],
      ['behavioral', 2, 0],
    ]);
    const [first, second] = session.tabs[1]?.turns ?? [];
    expect(first).toEqual(expect.objectContaining({ question: 'Tell me', withScreen: false, state: { kind: 'done' } }));
    expect(second?.question).toBe('');
    expect(first?.id).not.toBe(second?.id);
    expect(first?.reply.answer).toEqual(expect.objectContaining({ concise: 'Sure', more: '' }));
  });
});
