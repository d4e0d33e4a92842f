import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';
import { isoSeconds, newId } from './ids';
import { isEnterKey, isEscapeKey } from './keys';
import { charCount, cutChars, fillTemplate, foldText, hasDigit, hasLetter, lastChars, runsOf, words } from './strings';

describe('text helpers', () => {
  it.each([
    ['a😀b', 3],
    ['', 0],
    ['héllo', 5],
  ])('charCount(%j) = %i', (text, count) => {
    expect(charCount(text)).toBe(count);
  });

  it.each([
    ['a😀bc', 2, 'a😀', 'bc'],
    ['abc', 5, 'abc', 'abc'],
    ['abc', 0, '', ''],
    ['abc', -1, '', ''],
    ['😀😀😀', 1, '😀', '😀'],
  ])('cut/last of %j to %i', (text, n, first, last) => {
    expect(cutChars(text, n)).toBe(first);
    expect(lastChars(text, n)).toBe(last);
  });

  it.each([
    ['{{a}} {{b_c}} {{d}}', { a: 'x', d: null }, 'x {{b_c}} {{d}}'],
    ['{{a}}-{{a}}', { a: '' }, '-'],
    ['{{a}}', { a: '{{b}}', b: 'no' }, '{{b}}'],
    ['{{ a }} {{a1}} {{missing}}', { a: 'x' }, '{{ a }} {{a1}} {{missing}}'],
    ['{{toString}}', {}, '{{toString}}'],
  ])('fillTemplate(%j)', (template, values, expected) => {
    expect(fillTemplate(template, values)).toBe(expected);
  });

  it('splits words, runs and folds accents', () => {
    expect(words('  one\ttwo\n three ')).toEqual(['one', 'two', 'three']);
    expect(runsOf('ab12c3', (ch) => /\d/.test(ch))).toEqual(['12', '3']);
    expect(foldText('Ésta Ñ')).toBe('esta n');
    expect([hasLetter('12 ü'), hasLetter('12'), hasDigit('٣'), hasDigit('abc')]).toEqual([true, false, true, false]);
  });
});

describe('ids and errors', () => {
  it('makes upper-case v4 UUIDs and second-precision UTC stamps', () => {
    expect(newId()).toMatch(/^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
    expect(isoSeconds(new Date(Date.UTC(2025, 2, 4, 15, 7, 9, 123)))).toBe('2025-03-04T15:07:09Z');
  });

  it('errorText prefers a friendly text, then the message, then the value', () => {
    expect(errorText(Object.assign(new Error('raw'), { friendly: 'Nice text' }))).toBe('Nice text');
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText('plain')).toBe('plain');
  });
});

describe('key helpers', () => {
  it.each([
    [{ key: 'Enter' }, true, false],
    [{ key: 'Enter', shiftKey: true }, false, false],
    [{ key: 'Enter', nativeEvent: { isComposing: true } }, false, false],
    [{ key: 'Escape' }, false, true],
    [{ key: 'Escape', isComposing: true }, false, false],
  ])('%j', (event, enter, escape) => {
    expect(isEnterKey(event)).toBe(enter);
    expect(isEscapeKey(event)).toBe(escape);
  });
});
