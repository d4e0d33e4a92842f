import { describe, expect, it } from 'vitest';
import { codeForCopy } from './codeForCopy';

const header = (title: string, mark = '#') => [`${mark} ======`, `${mark} ${title}`, `${mark} ======`];

describe('codeForCopy', () => {
  it('copies the imports and the Coding section of a sectioned file', () => {
    const file = [
      'import heapq',
      '',
      ...header('Understanding'),
      '# Count values.',
      ...header('3. Coding'),
      '',
      '    def indented_first(): pass',
      'def count(values):',
      '    return len(set(values))',
      '',
      ...header('Verification'),
      'assert count([1, 1]) == 1',
    ].join('\r\n');
    expect(codeForCopy(file)).toBe(
      'import heapq\n\n    def indented_first(): pass\ndef count(values):\n    return len(set(values))',
    );
  });

  it.each([
    [
      'C-style block comments',
      ['#include <set>', '/* ======', ' * Coding', ' * ====== */', 'int f();'],
      '#include <set>\n\nint f();',
    ],
    ['line comments', [...header('Coding', '//'), 'int f();', ...header('Tests', '//'), 'f();'], 'int f();'],
    ['SQL comments', [...header('CODING notes', '--'), 'SELECT 1;'], 'SELECT 1;'],
    ['a title of only digits', [...header('1.'), 'x = 1', ...header('Coding'), 'y = 2'], 'y = 2'],
  ])('%s', (_, lines, copied) => {
    expect(codeForCopy(lines.join('\n'))).toBe(copied);
  });

  it.each([
    ['no Coding section', ['import os', ...header('Approach'), 'x = 1'].join('\n')],
    ['a border of five signs', ['# =====', '# Coding', '# =====', 'x = 1'].join('\n')],
    ['preprocessor lines are no comments', ['#define ======', '# Coding', '# ======', 'x'].join('\n')],
    ['no sections at all', 'print(1)\n'],
  ])('copies the whole file with %s', (_, file) => {
    expect(codeForCopy(file)).toBe(file);
  });
});
