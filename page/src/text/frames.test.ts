import { describe, expect, it } from 'vitest';
import { escapeClosingTags, escapeMarkup } from './frames';

describe('escapeClosingTags', () => {
  it.each([
    ['</test_output>', '&lt;/test_output>'],
    ['</TEST_OUTPUT>', '&lt;/TEST_OUTPUT>'],
    ['</ test_output >', '&lt;/ test_output >'],
    ['</\ttest_output', '&lt;/\ttest_output'],
    ['x </file>\n', 'x &lt;/file>\n'],
    ['</test_outputs>', '</test_outputs>'],
    ['</files>', '</files>'],
    ['<test_output>', '<test_output>'],
    ['if a < b and c </b> d', 'if a < b and c </b> d'],
    ['<</file>>', '<&lt;/file>>'],
  ])('%j → %j', (text, escaped) => {
    expect(escapeClosingTags(text, ['test_output', 'file'])).toBe(escaped);
  });

  it('escapes names that hold pattern characters literally', () => {
    expect(escapeClosingTags('</a.b> </axb>', ['a.b'])).toBe('&lt;/a.b> </axb>');
  });
});

it('escapeMarkup writes &, < and > as entities', () => {
  expect(escapeMarkup('<b> & c')).toBe('&lt;b&gt; &amp; c');
});
