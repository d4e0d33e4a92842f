import { describe, expect, it } from 'vitest';
import { callIdFor, isSafeCallId } from './callId';
import { pinTimeZone } from './testing/pinTimeZone';

pinTimeZone();

describe('callIdFor', () => {
  const started = new Date('2025-03-05T08:37:09Z'); // 14:07:09 in Kolkata

  it.each([
    ['Acme discovery call', '2025-03-05-140709-acme-discovery-call'],
    ['Acme / Q3 — Pricing!!', '2025-03-05-140709-acme-q3-pricing'],
    ['?!… —', '2025-03-05-140709'],
    ['', '2025-03-05-140709'],
    ['Über Café 日本語 ٣', '2025-03-05-140709-über-café-日本語-٣'],
    ['../../etc/passwd', '2025-03-05-140709-etc-passwd'],
    ['C:\\Windows', '2025-03-05-140709-c-windows'],
    // cut to 40 code points after trimming; the cut may end on a dash
    ['a'.repeat(39) + ' bcd', `2025-03-05-140709-${'a'.repeat(39)}-`],
    ['🎉'.repeat(3) + 'x', '2025-03-05-140709-x'],
    ['Ж'.repeat(45), `2025-03-05-140709-${'ж'.repeat(40)}`],
  ])('%j', (title, id) => {
    expect(callIdFor(title, started)).toBe(id);
  });

  it('writes the year as a plain number and pads the other parts', () => {
    const early = new Date(2025, 0, 2, 3, 4, 5);
    expect(callIdFor('x', early)).toBe('2025-01-02-030405-x');
  });
});

describe('isSafeCallId', () => {
  it.each([
    ['2025-03-05-140709-acme', true],
    ['日本語', true],
    ['', false],
    ['.', false],
    ['..', false],
    ['.hidden', false],
    ['a/b', false],
    ['a\\b', false],
    ['C:x', false],
    ['x.norvu-tmp', false],
    ['tab\there', false],
    ['del\u007f', false],
    ['lone\ud800', false],
    ['x'.repeat(200), true],
    ['x'.repeat(201), false],
    ['é'.repeat(101), false],
    ['日'.repeat(66), true],
    ['日'.repeat(67), false],
  ])('%j → %s', (id, safe) => {
    expect(isSafeCallId(id)).toBe(safe);
  });
});
