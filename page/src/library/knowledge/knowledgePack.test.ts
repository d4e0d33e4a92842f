import { describe, expect, it } from 'vitest';
import { buildPack, emptyPack, isDocumentName, packDocuments, parseVocabulary } from './knowledgePack';
import { INSTRUCTIONS_TEMPLATE, TEMPLATE_FILES } from './knowledgeTemplates';
import { cleanPackNameInput, isSafeComponent } from '../lists';

const template = (name: string): string => TEMPLATE_FILES.find((t) => t.name === name)?.text ?? '';

describe('building a pack', () => {
  it.each([
    ['Notes.MD', true],
    ['guide.markdown', true],
    ['faq.Txt', true],
    ['.draft.md', false],
    ['diagram.png', false],
    ['md', false],
    ['cards.json', false],
    ['Instructions.md', false],
    ['VOCABULARY.TXT', false],
  ])('%s is a document: %s', (name, expected) => {
    expect(isDocumentName(name)).toBe(expected);
  });

  it('keeps non-blank documents in code-unit order and reads the two special files', () => {
    const pack = buildPack('Sales', [
      { name: 'b.md', text: 'second' },
      { name: 'Z.md', text: 'first' },
      { name: 'blank.md', text: ' \n\t ' },
      { name: 'INSTRUCTIONS.MD', text: 'Be brief.' },
      { name: 'Vocabulary.txt', text: 'Acme\r\n\r\n# comment\r\n  Zed  \n#also\n' },
    ]);
    expect(pack.files.map((f) => f.name)).toEqual(['Z.md', 'b.md']);
    expect(pack.instructions).toBe('Be brief.');
    expect(pack.vocabulary).toEqual(['Acme', 'Zed']);
  });

  it('counts the untouched instructions as none, and the whole text once a character changes', () => {
    expect(buildPack('P', [{ name: 'instructions.md', text: INSTRUCTIONS_TEMPLATE }]).instructions).toBe('');
    const changed = `${INSTRUCTIONS_TEMPLATE}!`;
    expect(buildPack('P', [{ name: 'instructions.md', text: changed }]).instructions).toBe(changed);
  });

  it('takes only the terms of a vocabulary file', () => {
    expect(parseVocabulary('# heading\r\nAcme Cloud\r\n\r\n   \r\nSOC 2\n# tail')).toEqual(['Acme Cloud', 'SOC 2']);
  });

  it('names the empty pack "None" unless given a name', () => {
    expect(emptyPack()).toEqual({ name: 'None', files: [], vocabulary: [], instructions: '' });
    expect(emptyPack('Gone').name).toBe('Gone');
  });
});

describe('packDocuments', () => {
  const olderProduct = template('product.md').replace(
    'want to say out loud. Facts about you and your company come only from\nhere; for everything else norvu also uses general knowledge.',
    'want to say out loud. norvu only suggests facts that are written here.',
  );

  it('leaves out starter files until they are changed', () => {
    const pack = buildPack('Sales', [
      ...TEMPLATE_FILES.filter((t) => t.name !== 'objections.md'),
      { name: 'pricing.md', text: 'Plans start at $10.' },
      { name: 'objections.md', text: `${template('objections.md')}\nIt costs $10.` },
    ]);
    expect(pack.files.map((f) => f.name)).toEqual(['about-me.md', 'objections.md', 'pricing.md', 'product.md']);
    expect(packDocuments(pack).map((f) => f.name)).toEqual(['objections.md', 'pricing.md']);
  });

  it('treats the older product starter text as untouched, but only under its own name', () => {
    expect(olderProduct.split('\n')).toHaveLength(10);
    const pack = buildPack('P', [
      { name: 'product.md', text: olderProduct },
      { name: 'copy.md', text: olderProduct },
    ]);
    expect(packDocuments(pack).map((f) => f.name)).toEqual(['copy.md']);
  });
});

describe('pack names', () => {
  it.each([
    ['Sales', true],
    ['Q&A pricing (2025)', true],
    ['Ünïcødé 販売', true],
    ['', false],
    ['   ', false],
    ['.', false],
    ['..', false],
    ['.hidden', false],
    ['a/b', false],
    ['a\\b', false],
    ['../calls', false],
    ['C:stuff', false],
    ['tab\there', false],
    ['x.norvu-tmp', false],
    ['x'.repeat(256), false],
  ])('%j is one safe folder name: %s', (name, expected) => {
    expect(isSafeComponent(name)).toBe(expected);
  });

  it('drops what the new-pack field refuses as it is typed', () => {
    expect(cleanPackNameInput('a\\b/c:d*e?f"g<h>i|j')).toBe('abcdefghij');
  });
});
