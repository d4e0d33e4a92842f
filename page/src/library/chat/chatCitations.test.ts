import { describe, expect, it } from 'vitest';
import { type CitationPart, citationParts, parseCitations } from './chatCitations';

const t = (text: string): CitationPart => ({ kind: 'text', text });
const c = (id: string): CitationPart => ({ kind: 'citation', id });

describe('citations in chat answers', () => {
  it.each<[string, boolean, CitationPart[]]>([
    ['Plain text.', false, [t('Plain text.')]],
    ['Pilot agreed [[call:a1]].', false, [t('Pilot agreed '), c('a1'), t('.')]],
    [
      'Both [[call:a1, call:b2]] and [[call: b2 ]].',
      false,
      [t('Both '), c('a1'), c('b2'), t(' and '), c('b2'), t('.')],
    ],
    ['Empty parts [[call: , ,a1,]] dropped', false, [t('Empty parts '), c('a1'), t(' dropped')]],
    ['[[call:a1]][[call:b2]]', false, [c('a1'), c('b2')]],
    // While streaming, an unclosed marker and an end that may become one are held back.
    ['Pilot agreed [[ca', true, [t('Pilot agreed ')]],
    ['Pilot agreed [', true, [t('Pilot agreed ')]],
    ['Pilot agreed [[call:a1', true, [t('Pilot agreed ')]],
    ['Pilot agreed [[call:a1]', true, [t('Pilot agreed ')]],
    ['A list [x] stays', true, [t('A list [x] stays')]],
    // Once complete, they are shown as the text they are.
    ['Pilot agreed [[ca', false, [t('Pilot agreed [[ca')]],
    ['Pilot agreed [[call:a1', false, [t('Pilot agreed [[call:a1')]],
  ])('%j (streaming %s)', (text, streaming, parts) => {
    expect(citationParts(text, streaming)).toEqual(parts);
  });

  it('numbers each distinct id once, in order of first appearance', () => {
    expect(parseCitations('x [[call:b2]] y [[call:a1, b2]] z [[call:b2]] [[call:c3')).toEqual(['b2', 'a1']);
    expect(parseCitations('no markers')).toEqual([]);
  });
});
