import { describe, expect, it } from 'vitest';
import {
  emptyCodeGuide,
  fileExtension,
  isClarification,
  isEmptyGuide,
  missingGuideParts,
  parseCodeGuide,
  type CodeGuide,
} from './codeGuide';

const WHOLE = [
  'Notes before any marker.',
  '@@LANGUAGE Python',
  '@@SAYFIRST',
  "I'll count with a set,",
  'in $O(n)$ time.',
  '@@CHANGES',
  '- Added **types**',
  '@@FILE distinct.py',
  '',
  '```python',
  'def count(values):',
  '    """```inner fence```"""',
  '    return len(set(values))',
  '@@UNKNOWN stays in the file',
  '```',
  '',
  '@@END',
  '@@walkthrough',
  'A set keeps one copy of each value.',
  '',
  'So its size is the answer.',
  '@@SCRIPT',
  'Say **this**.',
].join('\n');

describe('parseCodeGuide', () => {
  it('reads every section of a whole guide', () => {
    expect(parseCodeGuide(WHOLE)).toEqual({
      language: 'python',
      sayFirst: "I'll count with a set, in O(n) time.",
      walkthrough: 'Notes before any marker.\nA set keeps one copy of each value.\n\nSo its size is the answer.',
      changes: '- Added **types**',
      fileName: 'distinct.py',
      file: 'def count(values):\n    """```inner fence```"""\n    return len(set(values))\n@@UNKNOWN stays in the file',
      script: 'Say this.',
      complete: true,
      clarification: false,
    });
  });

  it.each([
    ['@@LANGUAGE golang\n@@FILE\nfunc main() {}\n@@END', 'solution.go'],
    ['@@FILE\nx = 1', 'solution.txt'],
    ['@@LANGUAGE python3\r\n@@FILE\r\nx = 1\r\n@@END', 'solution.py'],
    ['@@LANGUAGE python\n@@FILE\n\n', ''],
  ])('names an unnamed file by its language: %j', (reply, fileName) => {
    expect(parseCodeGuide(reply).fileName).toBe(fileName);
  });

  it('reads a clarification', () => {
    const guide = parseCodeGuide('@@LANGUAGE python\n@@CLARIFY\nCan the input hold negative numbers?');
    expect(guide).toMatchObject({ clarification: true, sayFirst: 'Can the input hold negative numbers?' });
    expect(isClarification(guide)).toBe(true);
    expect(missingGuideParts(guide)).toEqual([]);
  });

  it('skips a marker or a fence still arriving on the last line', () => {
    expect(parseCodeGuide('@@SAYFIRST\nUse a set.\n@@FI').sayFirst).toBe('Use a set.');
    expect(parseCodeGuide('@@FILE a.py\nx = 1\n``').file).toBe('x = 1');
    expect(parseCodeGuide('@@WALKTHROUGH\n@').walkthrough).toBe('');
  });
});

describe('judging a guide', () => {
  const guide = (fields: Partial<CodeGuide>): CodeGuide => ({ ...emptyCodeGuide, ...fields });
  it.each([
    [{}, false, true, ['the code', 'the walkthrough']],
    [{ sayFirst: 'Use a set.' }, false, false, ['the code', 'the walkthrough']],
    [{ clarification: true, sayFirst: 'Which order?' }, true, false, []],
    [{ clarification: true, sayFirst: 'Which order?', complete: true }, false, false, ['the code', 'the walkthrough']],
    [{ clarification: true, sayFirst: 'Q?', file: 'x = 1' }, false, false, ['the walkthrough']],
    [{ file: 'x = 1', walkthrough: ' ' }, false, false, ['the walkthrough']],
    [{ file: 'x = 1', walkthrough: 'Why.' }, false, false, []],
  ])('%j', (fields, clarification, empty, missing) => {
    expect(isClarification(guide(fields))).toBe(clarification);
    expect(isEmptyGuide(guide(fields))).toBe(empty);
    expect(missingGuideParts(guide(fields))).toEqual(missing);
  });
});

describe('fileExtension', () => {
  it.each([
    ['python', 'py'],
    ['py', 'py'],
    ['node', 'js'],
    ['ts', 'ts'],
    ['c++', 'cpp'],
    ['c', 'c'],
    ['c#', 'cs'],
    ['csharp', 'cs'],
    ['golang', 'go'],
    ['rust', 'rs'],
    ['kotlin', 'kt'],
    ['swift', 'swift'],
    ['ruby', 'rb'],
    ['scala', 'scala'],
    ['java', 'java'],
    ['haskell', 'txt'],
    ['', 'txt'],
    ['constructor', 'txt'],
  ])('%s → %s', (language, extension) => {
    expect(fileExtension(language)).toBe(extension);
  });
});
