import { describe, expect, it } from 'vitest';
import { isPartialLabel, joinParagraphs, labelValue, plainMath } from './replyLines';

describe('labelValue', () => {
  it.each([
    ['More: text', 'MORE', 'text'],
    ['- more:   text  ', 'MORE', 'text'],
    ['• MORE:text', 'MORE', 'text'],
    ['## SUMMARY', 'SUMMARY', ''],
    ['SUMMARY:', 'SUMMARY', ''],
    ['CONCISE SCRIPT: x', 'CONCISE_SCRIPT', 'x'],
    ['Summary', 'SUMMARY', undefined],
    ['MOREOVER: x', 'MORE', undefined],
    ['say something', 'SAY', undefined],
    ['CONCISE: x', 'CONCISE_SCRIPT', undefined],
  ])('%j as %s gives %j', (line, label, value) => {
    expect(labelValue(line, label)).toBe(value);
  });
});

describe('isPartialLabel', () => {
  const labels = ['CONCISE', 'CONCISE_SCRIPT', 'EXPANDED', 'SAY', 'MORE'];
  it.each([
    ['EXPAN', true],
    ['expanded', true],
    ['**SA', true],
    ['- mo', true],
    ['CONCISE S', true],
    ['EXPANDED:', false],
    ['EXPANDED: x', false],
    ['Hello', false],
    ['', false],
    ['  ', false],
  ])('%j → %s', (line, partial) => {
    expect(isPartialLabel(line, labels)).toBe(partial);
  });
});

describe('joinParagraphs', () => {
  it('joins lines into paragraphs without bold marks and turns math plain', () => {
    expect(joinParagraphs(['  a ', '**b**', '', '', 'c \\leq d', ''])).toBe('a b\n\nc ≤ d');
    expect(joinParagraphs(['', ''])).toBe('');
  });
});

describe('plainMath', () => {
  it.each([
    ['$O(n \\log n)$', 'O(n log n)'],
    ['a \\leq b and c \\geq d, e \\le f \\ge g', 'a ≤ b and c ≥ d, e ≤ f ≥ g'],
    ['x \\rightarrow y, \\left( z \\right)', 'x → y, ( z )'],
    ['\\{1, 2\\} \\cdot 3 \\times 4 \\neq 5 \\approx 6', '{1, 2} · 3 × 4 ≠ 5 ≈ 6'],
    ['\\sum \\lfloor i \\rfloor \\to \\infty, \\ldots \\dots', 'Σ ⌊ i ⌋ → ∞, … …'],
    ['\\text{ms} and \\mathrm{p99}', '{ms} and {p99}'],
    ['a\\,b\\ c', 'a b c'],
    ['$x$ and $y + 1$', 'x and y + 1'],
    // Money keeps its signs.
    ['It saved $40k and cut $12k of spend.', 'It saved $40k and cut $12k of spend.'],
    ['between $5-$10 a seat', 'between $5-$10 a seat'],
    ['costs $5 and $10', 'costs $5 and $10'],
    ['echo $HOME and $PATH', 'echo $HOME and $PATH'],
    ['$ x$ and $x $', '$ x$ and $x $'],
    ['$a\nb$', '$a\nb$'],
    [`$${'x'.repeat(81)}$`, `$${'x'.repeat(81)}$`],
    [`$${'x'.repeat(80)}$`, 'x'.repeat(80)],
  ])('%j → %j', (text, plain) => {
    expect(plainMath(text)).toBe(plain);
  });
});
