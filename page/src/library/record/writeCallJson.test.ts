import { describe, expect, it } from 'vitest';
import { writeCallJson } from './writeCallJson';

describe('writeCallJson scalars', () => {
  it.each([
    [null, 'null'],
    [true, 'true'],
    [false, 'false'],
    [42, '42'],
    [-0.25, '-0.25'],
    [1e21, '1e+21'],
    [1e-7, '1e-7'],
    [0.000001, '0.000001'],
    [123456789012345680000, '123456789012345680000'],
    [0.1 + 0.2, '0.30000000000000004'],
    [Number.NaN, 'null'],
  ])('%s → %s', (value, text) => {
    expect(writeCallJson(value)).toBe(text);
  });
});

describe('writeCallJson strings', () => {
  it.each([
    ['a/b', '"a\\/b"'],
    ['say "hi" \\ there', '"say \\"hi\\" \\\\ there"'],
    ['\n\r\t\b\f', '"\\n\\r\\t\\b\\f"'],
    ['\u0000\u001b\u001f', '"\\u0000\\u001b\\u001f"'],
    ['é 🎉 \u007f \u2028\u2029', '"é 🎉 \u007f \u2028\u2029"'],
  ])('%j', (value, text) => {
    expect(writeCallJson(value)).toBe(text);
  });

  it('leaves "/" alone when asked to, still escaping the rest', () => {
    expect(writeCallJson({ 'a/b': 'https://x/"y"' }, { escapeSlash: false })).toBe(
      '{\n  "a/b" : "https://x/\\"y\\""\n}',
    );
  });
});

describe('writeCallJson layout', () => {
  it('sorts keys by code unit, drops null members at every depth, keeps null list elements', () => {
    const value = { b: 1, a: { z: null, y: [null, { x: null }] }, B: 'up', é: true, gone: null, nothing: undefined };
    expect(writeCallJson(value)).toBe(
      [
        '{',
        '  "B" : "up",',
        '  "a" : {',
        '    "y" : [',
        '      null,',
        '      {',
        '',
        '      }',
        '    ]',
        '  },',
        '  "b" : 1,',
        '  "é" : true',
        '}',
      ].join('\n'),
    );
  });

  it('writes empty containers with one empty line and no final line break', () => {
    expect(writeCallJson({ suggestions: [], o: {} })).toBe('{\n  "o" : {\n\n  },\n  "suggestions" : [\n\n  ]\n}');
    expect(writeCallJson([])).toBe('[\n\n]');
    expect(writeCallJson({})).toBe('{\n\n}');
  });

  it('reads back to the same value', () => {
    const value = { list: [1, 'two', [3], { four: 4 }], text: 'a/"b"\\\u0001', deep: { deeper: { n: -1.5e-10 } } };
    expect(JSON.parse(writeCallJson(value))).toEqual(value);
  });
});
