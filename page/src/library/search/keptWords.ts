// Quick find's learnt words as kept in the program's cache folder, so that a start does not learn every
// call again (100,000 short calls take seconds of the page's time): the words of the listed calls' texts,
// each call named by its id and the stamp of the "call.json" its head was read from. A call whose file
// changed since, or that is not in the file, is learnt again; the texts of calls no longer listed are left
// out when the file is written, so that a deleted call's words do not stay in the cache folder.
//
// A line of JSON (what the file holds), a line of every word (words hold no white space: a space parts
// them), lines of JSON of the calls in text order ([id, size, modifiedMs, changedMs or null, ...]), then a
// line of packed numbers per block of texts: the block's first text, then per word that some of its texts
// hold, the step from the word before (the first from -1), how many texts, and each text as its step
// from the one before (the first from the block's first text).
import type { FileStatEntry } from '../../foundation/records';
import { decodeBase64, PackedReader, PackedWriter } from './packedList';
import { type Block, grown, type LearntWords } from './wordIndex';

export const QUICK_FIND_FILE = 'quick-find-words.json';
const VERSION = 1;
/** Calls a line of the file holds: each line is parsed in a turn of its own. */
const CALLS_A_LINE = 1024;

/** The cache folder's files: a large text is written in pieces, in order. */
export interface WordCacheFiles {
  readCache(name: string): Promise<string | undefined>;
  writeCache(name: string, text: string | readonly string[]): Promise<void>;
}

/** A learnt call as kept: its id and its file's stamp. */
export interface KeptCall {
  id: string;
  stamp: FileStatEntry;
}

/** What the file holds: the words, and the call of each text by number. */
export interface KeptWords {
  learnt: LearntWords;
  calls: readonly KeptCall[];
}

const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

/**
 * The file's text, in pieces, of the words of the texts `calls` names (`texts[k]` is the text of
 * `calls[k]`, each text once): the texts are numbered again in their order, and words no kept text holds
 * are left out. `slice` is awaited between steps, for turns of the page.
 */
export async function packKeptWords(
  learnt: LearntWords,
  calls: readonly { call: KeptCall; text: number }[],
  slice: () => Promise<void>,
): Promise<string[]> {
  const kept = [...calls].sort((a, b) => a.text - b.text);
  const textAs = new Int32Array(learnt.texts).fill(-1);
  kept.forEach(({ text }, at) => (textAs[text] = at));
  // Words numbered again in their order, from those a kept text holds.
  const wordAs = new Int32Array(learnt.words.length).fill(-1);
  for (const block of learnt.blocks) {
    for (let id = 0; id < block.words; id += 1) {
      if ((id & 1023) === 0) await slice();
      if ((wordAs[id] as number) >= 0) continue;
      for (let i = block.starts[id] as number, end = block.starts[id + 1] as number; i < end; i += 1) {
        if ((textAs[block.texts[i] as number] as number) >= 0) {
          wordAs[id] = 0;
          break;
        }
      }
    }
    await slice();
  }
  const words: string[] = [];
  learnt.words.forEach((word, id) => {
    if (wordAs[id] === 0) {
      wordAs[id] = words.length;
      words.push(word);
    }
  });
  const blockLines: string[] = [];
  const writer = new PackedWriter();
  for (const block of learnt.blocks) {
    writer.clear();
    let first = -1;
    for (const text of block.texts) {
      const as = textAs[text] as number;
      if (as >= 0 && (first < 0 || as < first)) first = as;
    }
    if (first < 0) continue;
    writer.put(first);
    let word = -1;
    for (let id = 0; id < block.words; id += 1) {
      const from = block.starts[id] as number;
      const end = block.starts[id + 1] as number;
      let held = 0;
      for (let i = from; i < end; i += 1) if ((textAs[block.texts[i] as number] as number) >= 0) held += 1;
      if ((id & 1023) === 0) await slice();
      if (held === 0) continue;
      writer.put((wordAs[id] as number) - word - 1);
      word = wordAs[id] as number;
      writer.put(held);
      let last = first;
      for (let i = from; i < end; i += 1) {
        const as = textAs[block.texts[i] as number] as number;
        if (as < 0) continue;
        writer.put(as - last);
        last = as;
      }
    }
    blockLines.push(writer.text());
    await slice();
  }
  const callLines: string[] = [];
  for (let at = 0; at < kept.length; at += CALLS_A_LINE) {
    const line: (string | number | null)[] = [];
    for (const { call } of kept.slice(at, at + CALLS_A_LINE)) {
      line.push(call.id, call.stamp.size, call.stamp.modifiedMs, call.stamp.changedMs ?? null);
    }
    callLines.push(JSON.stringify(line));
  }
  const head = {
    version: VERSION,
    words: words.length,
    texts: kept.length,
    callLines: callLines.length,
    blocks: blockLines.length,
  };
  return [JSON.stringify(head), words.join(' '), ...callLines, ...blockLines].map((line, at, all) =>
    at + 1 < all.length ? `${line}\n` : line,
  );
}

/** Reads a block's line; nothing unless it holds together. */
async function unpackBlock(
  line: string,
  words: number,
  texts: number,
  slice: () => Promise<void>,
): Promise<Block | undefined> {
  const bytes = decodeBase64(line);
  if (!bytes) return undefined;
  const reader = new PackedReader(bytes);
  const first = reader.next();
  if (first < 0 || first >= texts) return undefined;
  const starts = new Int32Array(words + 1);
  let held = new Int32Array(1024);
  let count = 0;
  let word = -1;
  let entries = 0;
  while (!reader.done) {
    const step = reader.next();
    const many = reader.next();
    if (step < 0 || many <= 0) return undefined;
    word += step + 1;
    if (word >= words) return undefined;
    held = grown(held, count + many);
    let text = first;
    for (let k = 0; k < many; k += 1) {
      const next = reader.next();
      if (next < 0 || (k > 0 && next === 0)) return undefined;
      text += next;
      if (text >= texts) return undefined;
      held[count++] = text;
    }
    starts[word + 1] = many;
    // A block holds millions of numbers at 100,000 calls: turns for the page within it too.
    entries += 1;
    if (entries % 256 === 0) await slice();
  }
  for (let id = 0; id < words; id += 1) starts[id + 1] = (starts[id + 1] as number) + (starts[id] as number);
  return { words, starts, texts: held.slice(0, count) };
}

function parseLine(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The calls of a line of the file; nothing unless each is whole. */
function unpackCalls(line: string): KeptCall[] | undefined {
  const fields = parseLine(line);
  if (!Array.isArray(fields) || fields.length % 4 !== 0) return undefined;
  const calls: KeptCall[] = [];
  for (let at = 0; at < fields.length; at += 4) {
    const [id, size, modifiedMs, changedMs] = fields.slice(at, at + 4) as unknown[];
    if (typeof id !== 'string' || !isCount(size) || typeof modifiedMs !== 'number') return undefined;
    if (changedMs !== null && typeof changedMs !== 'number') return undefined;
    const stamp = { size, modifiedMs };
    calls.push({ id, stamp: changedMs === null ? stamp : { ...stamp, changedMs } });
  }
  return calls;
}

/** Reads the file's text back; nothing when it is not whole (it is then learnt afresh). */
export async function unpackKeptWords(text: string, slice: () => Promise<void>): Promise<KeptWords | undefined> {
  const lines = text.split('\n');
  const head = parseLine(lines[0] ?? '');
  if (typeof head !== 'object' || head === null) return undefined;
  const { version, words, texts, callLines, blocks } = head as Record<string, unknown>;
  if (version !== VERSION || ![words, texts, callLines, blocks].every(isCount)) return undefined;
  const [wordCount, textCount, callLineCount, blockCount] = [words, texts, callLines, blocks] as [
    number,
    number,
    number,
    number,
  ];
  if (lines.length !== 2 + callLineCount + blockCount) return undefined;
  const wordLine = lines[1] as string;
  const wordList = wordLine === '' ? [] : wordLine.split(' ');
  if (wordList.length !== wordCount) return undefined;
  const calls: KeptCall[] = [];
  for (let line = 0; line < callLineCount; line += 1) {
    const some = unpackCalls(lines[2 + line] as string);
    if (!some) return undefined;
    calls.push(...some);
    await slice();
  }
  if (calls.length !== textCount) return undefined;
  const blockList: Block[] = [];
  for (let line = 0; line < blockCount; line += 1) {
    const block = await unpackBlock(lines[2 + callLineCount + line] as string, wordCount, textCount, slice);
    if (!block) return undefined;
    blockList.push(block);
    await slice();
  }
  return { learnt: { words: wordList, blocks: blockList, texts: textCount }, calls };
}

/** The kept file's text, or nothing when there is none or it cannot be read. */
export async function readKeptWords(files: WordCacheFiles): Promise<string | undefined> {
  try {
    return await files.readCache(QUICK_FIND_FILE);
  } catch {
    return undefined;
  }
}
