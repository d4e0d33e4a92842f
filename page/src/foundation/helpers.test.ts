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
    // Plain ASCII takes a shorter way to the same text.
    const ascii = `\t\n\r${Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('')}`;
    expect(foldText(ascii)).toBe(ascii.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase());
    expect([hasLetter('12 ü'), hasLetter('12'), hasDigit('٣'), hasDigit('abc')]).toEqual([true, false, true, false]);
  });
});

describe('ids and errors', () => {
  it('makes upper-case v4 UUIDs and second-precision UTC stamps', () => {
    expect(newId()).toMatch(/^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
    expect(isoSeconds(new Date(Date.UTC(2025, 2, 4, 15, 7, 9, 123)))).toBe('2025-03-04T15:07:09Z');
  });

  it('writes every time as toISOString does, without its milliseconds', () => {
    const times = [
      ...[-1, 0, 999, 1000, 86_399_999, 86_400_000, -86_400_001, 8.64e15, -8.64e15],
      ...[
        [2000, 1, 29],
        [1900, 1, 28],
        [1900, 2, 1],
        [2100, 1, 28],
        [2024, 11, 31],
        [1969, 11, 31],
        [1600, 1, 29],
      ].map(([y, m, d]) => Date.UTC(y as number, m as number, d as number, 23, 59, 59, 999)),
      ...[0, 9999, 10_000, -1].map((year) => new Date(0).setUTCFullYear(year, 0, 1)),
    ];
    // and a spread of days over four centuries, around each day's turn
    for (let day = -73_000; day < 73_000; day += 97) times.push(day * 86_400_000 - 1, day * 86_400_000 + 45_296_789);
    for (const ms of times) expect(isoSeconds(new Date(ms))).toBe(new Date(ms).toISOString().slice(0, -5) + 'Z');
    expect(() => isoSeconds(new Date(NaN))).toThrow(RangeError);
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
