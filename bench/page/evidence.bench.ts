// Builds the evidence of one live suggestion from a large pack and checks a selection reply against
// it: liveEvidence (with fitSources) and parseSelection, six quotes taken from the ends of long
// sources so each is searched for through its whole source. It prints milliseconds alone: the stages
// fit only what the budget keeps, so counting every text of the pack (the former baseline) did more
// work than they do, and no other code does the same work.

import type { KnowledgePack } from '../../page/src/library/knowledge';
import { liveEvidence } from '../../page/src/live/liveEvidence';
import { parseSelection } from '../../page/src/model/evidenceSelection';
import { PromptDefinition } from '../../page/src/text/promptPack';
import { median, timeSync } from './measure';

const ROUNDS = 30;
const WARMUP = 5;
const DOCUMENTS = 50;
const PACK_CHARACTERS = 200_000;

let seed = 7;
function random(n: number): number {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  return seed % n;
}

const WORDS = (
  'pilot onboarding pricing seats workspace audit export migration latency uptime contract renewal ' +
  'integration security review rollout dashboard alerts retention invoices discount quarter'
).split(' ');
const EXTRAS = ['👍🏽', '🇫🇷', '👩‍👩‍👧', 'café', 'naïve', '数据迁移', '価格', '보안', 'e\u0301te\u0301'];

function sentence(): string {
  const words = Array.from({ length: 8 + random(12) }, () =>
    random(6) === 0 ? EXTRAS[random(EXTRAS.length)] : WORDS[random(WORDS.length)],
  );
  return `${words.join(' ')}.`;
}

function document(characters: number): string {
  let text = `# Notes ${random(1000)}\n\n`;
  while (text.length < characters) {
    const paragraph = Array.from({ length: 3 + random(4) }, sentence).join(' ');
    text += `${paragraph}\n\n`;
  }
  return text;
}

function conversation(characters: number): string {
  let text = '';
  while (text.length < characters) text += `${random(2) === 0 ? 'YOU' : 'THEM'}: ${sentence()}\n`;
  return text.slice(text.length - characters);
}

const pack: KnowledgePack = {
  name: 'Sales',
  files: Array.from({ length: DOCUMENTS }, (_, i) => ({
    name: `doc-${String(i).padStart(2, '0')}.md`,
    text: document(PACK_CHARACTERS / DOCUMENTS),
  })),
  vocabulary: [],
  instructions: 'Keep answers short and concrete.',
};
const context = {
  persona: { instructions: 'Friendly.' },
  brief: 'Renewal call.',
  event: undefined,
  profile: 'I run sales.',
};
const talk = conversation(24_000);
const trigger = { kind: 'question', text: 'What does the pilot include?' };

const fitted = liveEvidence(pack, context, talk, trigger, []);
// Six quotes from the ends of the longest sources, with the line breaks a model tends to flatten.
const longest = [...fitted.sources].sort((a, b) => b.text.length - a.text.length).slice(0, 6);
const reply = JSON.stringify({
  subject: 'Pilot',
  question: trigger.text,
  answerability: 'supported',
  facts: longest.map((source) => ({
    source: source.id,
    quote: source.text.trimEnd().slice(-300).replace(/\s+/g, ' '),
  })),
  unknown: '',
  tone: 'neutral',
});

function evidenceStages(): number {
  const input = liveEvidence(pack, context, talk, trigger, []);
  return parseSelection(reply, input, PromptDefinition).facts.length;
}

function time(work: () => number): number[] {
  const times: number[] = [];
  for (let round = 0; round < WARMUP + ROUNDS; round++) {
    const took = timeSync(work);
    if (round >= WARMUP) times.push(took);
  }
  return times;
}

if (evidenceStages() !== 6) throw new Error('the selection did not check six quotes');
const times = time(evidenceStages);
const packCharacters = pack.files.reduce((sum, file) => sum + file.text.length, 0);
console.log(
  `pack: ${DOCUMENTS} documents, ${packCharacters} UTF-16 units; conversation ${talk.length}; sources kept ${fitted.sources.length}`,
);
console.log(
  `liveEvidence + fitSources + parseSelection (6 quotes): ${median(times).toFixed(2)} ms (${Math.min(...times).toFixed(2)} to ${Math.max(...times).toFixed(2)}; median of ${ROUNDS} rounds)`,
);
