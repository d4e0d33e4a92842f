// A knowledge pack as the live assistant uses it, built from the files of its folder.
import { INSTRUCTIONS_TEMPLATE, isUntouchedTemplate, type PackFile } from './knowledgeTemplates';

export type { PackFile } from './knowledgeTemplates';

export interface KnowledgePack {
  readonly name: string;
  /** Documents with more than white space, sorted by name. */
  readonly files: readonly PackFile[];
  readonly vocabulary: readonly string[];
  /** "" while "instructions.md" is still the starter text. */
  readonly instructions: string;
}

export const NO_PACK_NAME = 'None';

export function emptyPack(name: string = NO_PACK_NAME): KnowledgePack {
  return { name, files: [], vocabulary: [], instructions: '' };
}

const DOCUMENT_EXTENSIONS = new Set(['md', 'markdown', 'txt']);

export function isInstructionsFile(name: string): boolean {
  return name.toLowerCase() === 'instructions.md';
}

export function isVocabularyFile(name: string): boolean {
  return name.toLowerCase() === 'vocabulary.txt';
}

function extension(name: string): string | undefined {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? undefined : name.slice(dot + 1).toLowerCase();
}

/** A file the pack answers from: not hidden, not one of the two special files. */
export function isDocumentName(name: string): boolean {
  if (name.startsWith('.') || isInstructionsFile(name) || isVocabularyFile(name)) return false;
  const ext = extension(name);
  return ext !== undefined && DOCUMENT_EXTENSIONS.has(ext);
}

/** The files a pack is built from; everything else in the folder is ignored. */
export function isPackTextFile(name: string): boolean {
  return isDocumentName(name) || (!name.startsWith('.') && (isInstructionsFile(name) || isVocabularyFile(name)));
}

export function parseVocabulary(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

function byCodeUnits(a: PackFile, b: PackFile): number {
  return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

export function buildPack(name: string, folderFiles: readonly PackFile[]): KnowledgePack {
  const files: PackFile[] = [];
  let vocabulary: string[] = [];
  let instructions = '';
  for (const file of [...folderFiles].sort(byCodeUnits)) {
    if (isInstructionsFile(file.name)) {
      instructions = file.text === INSTRUCTIONS_TEMPLATE ? '' : file.text;
    } else if (isVocabularyFile(file.name)) {
      vocabulary = parseVocabulary(file.text);
    } else if (isDocumentName(file.name) && file.text.trim() !== '') {
      files.push({ name: file.name, text: file.text });
    }
  }
  return { name, files, vocabulary, instructions };
}

/** The documents the user has written or changed: starter files left as they came are not. */
export function packDocuments(pack: KnowledgePack): PackFile[] {
  return pack.files.filter((file) => !isUntouchedTemplate(file));
}
