// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { isCallKey, isSyncedPath, syncedFiles } from './syncNames';

describe('isSyncedPath', () => {
  it.each([
    ['knowledge/Sales/notes.md', true],
    ['knowledge/Sales/cards.json', true],
    ['knowledge/Vente été/tarifs 😀.md', true],
    ['settings.json', true],
    ['knowledge/Sales/.notes.md', false],
    ['knowledge/Sales/sub/notes.md', false],
    ['knowledge/notes.md', false],
    ['notes.json', false],
    ['interview.json', false],
    ['interview-meetings.json', false],
    ['.sync/state.json', false],
    ['knowledge/Sales/notes.md.norvu-tmp', false],
    ['knowledge/Sales/a\\b.md', false],
    ['knowledge//notes.md', false],
    ['knowledge/Sales/', false],
    ['knowledge/Sales/tab\there.md', false],
    ['knowledge/Sales/del\u007f.md', false],
    // Unsafe here although the shape fits: a drive prefix, a lone surrogate, a blank name, too many bytes.
    ['knowledge/C:/notes.md', false],
    ['knowledge/Sales/c:notes.md', false],
    ['knowledge/Sales/x\ud800.md', false],
    ['knowledge/ /notes.md', false],
    [`knowledge/Sales/${'é'.repeat(128)}.md`, false],
    [`knowledge/Sales/${'é'.repeat(125)}.md`, true],
  ])('%j → %s', (path, expected) => {
    expect(isSyncedPath(path)).toBe(expected);
  });

  it('counts 400 UTF-16 code units at most', () => {
    const at = (units: number) => `knowledge/${'p'.repeat(200)}/${'f'.repeat(units - 'knowledge/'.length - 201)}`;
    expect(at(400).length).toBe(400);
    expect(isSyncedPath(at(400))).toBe(true);
    expect(isSyncedPath(at(401))).toBe(false);
  });

  it('takes the seven top-level files in their order', () => {
    expect(syncedFiles).toEqual([
      'prompts.json',
      'personas.json',
      'briefs.json',
      'recipes.json',
      'folders.json',
      'drafts.json',
      'settings.json',
    ]);
  });
});

describe('isCallKey', () => {
  it.each([
    ['2025-01-01-090000-intro', true],
    ['x'.repeat(200), true],
    ['x'.repeat(201), false],
    ['😀'.repeat(50), true],
    ['', false],
    ['.hidden', false],
    ['a/b', false],
    ['a\\b', false],
    ['line\nbreak', false],
    ['del\u007f', false],
    ['c1\u0085', false],
    ['C:call', false],
    ['lone\udc00', false],
    ['call.norvu-tmp', false],
    // Fits 200 code units but not the file system's bytes.
    ['é'.repeat(101), false],
    ['é'.repeat(100), true],
    ['__proto__', true],
  ])('%j → %s', (key, expected) => {
    expect(isCallKey(key)).toBe(expected);
  });
});
