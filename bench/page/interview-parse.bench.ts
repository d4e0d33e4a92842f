// The interview copilot parses the whole reply received so far after every streamed chunk. This
// measures that work over a 32 KB solution guide and a 32 KB behavioural answer, each cut into the
// proxy's 18-character chunks, beside splitting the same prefixes into lines (the least any parser
// of the text so far must do), in the same run.
import { parseCodeGuide } from '../../page/src/interview/codeGuide';
import { parseTalkAnswer } from '../../page/src/interview/talkAnswer';
import { splitLines } from '../../page/src/text/lines';
import { random } from './generatedCalls';
import { median, timeSync } from './measure';

const TARGET = 32 * 1024;
const CHUNK = 18;
const ROUNDS = 7;
const WARMUP = 2;

const WORDS = (
  'the heap keeps each deadline in order so a pop returns the earliest task while the map ' +
  'finds a cancelled entry in constant time and stale records are skipped lazily when they ' +
  'reach the top which bounds the work by the number of pushes $O(n \\log n)$ overall'
).split(' ');

function sentence(words: number): string {
  return Array.from({ length: words }, () => WORDS[random(WORDS.length)]).join(' ');
}

function codeReply(): string {
  const lines = [
    '@@LANGUAGE python',
    '@@SAYFIRST',
    "I'll keep the tasks in a heap ordered by deadline and skip cancelled ones when they surface.",
    '@@FILE scheduler.py',
    '```python',
    'import heapq',
  ];
  const walkthrough = ['@@END', '@@WALKTHROUGH'];
  for (let i = 0; walkthrough.join('\n').length < TARGET / 5; i++) {
    walkthrough.push(`## Step ${i}`, sentence(40), '', sentence(30), '');
  }
  for (let i = 0; lines.join('\n').length + walkthrough.join('\n').length < TARGET; i++) {
    lines.push(
      '# ======',
      `# Coding part ${i}`,
      '# ======',
      `def step_${i}(heap, live):`,
      `    """${sentence(8)}"""`,
      '    while heap and heap[0][1] not in live:',
      '        heapq.heappop(heap)',
      `    return heap[0] if heap else None  # ${sentence(6)}`,
      '',
    );
  }
  return [...lines, '```', ...walkthrough].join('\n');
}

function talkReply(): string {
  const lines = [
    `CONCISE: ${sentence(20)}.`,
    `MORE: ${sentence(30)}. ${sentence(25)}.`,
    'KIND: technical',
    'STORY: Scheduler rewrite | Billing queue',
    'SUMMARY:',
    ...Array.from({ length: 4 }, () => `- ${sentence(12)}`),
    'EXPANDED:',
  ];
  for (let i = 0; lines.join('\n').length < TARGET; i++) {
    if (i % 5 === 4) lines.push('```python', `def check_${i}():`, `    return ${i}  # ${sentence(5)}`, '```');
    else lines.push(sentence(45), '');
  }
  return lines.join('\n');
}

function prefixes(reply: string): string[] {
  const cut: string[] = [];
  for (let end = CHUNK; end < reply.length + CHUNK; end += CHUNK) cut.push(reply.slice(0, end));
  return cut;
}

/** Median milliseconds of one pass of work over every prefix. */
function time(all: readonly string[], work: (text: string) => unknown): number {
  const times: number[] = [];
  let sink = 0;
  for (let round = 0; round < WARMUP + ROUNDS; round++) {
    const took = timeSync(() => {
      for (const text of all) sink += work(text) === undefined ? 0 : 1;
    });
    if (round >= WARMUP) times.push(took);
  }
  if (sink < 0) console.log(sink);
  return median(times);
}

const code = prefixes(codeReply());
const talk = prefixes(talkReply());
const both = [...code, ...talk];
const baseline = time(both, (text) => splitLines(text));
const guide = time(code, parseCodeGuide);
const answer = time(talk, parseTalkAnswer);
const micro = (ms: number, count: number) => ((ms / count) * 1_000).toFixed(1);

const lastGuide = parseCodeGuide(code.at(-1) ?? '');
console.log(
  `code reply: ${code.at(-1)?.length} characters, ${code.length} prefixes; file ${lastGuide.file.length} characters, complete ${lastGuide.complete}`,
);
console.log(`talk reply: ${talk.at(-1)?.length} characters, ${talk.length} prefixes`);
console.log(`split into lines: ${micro(baseline, both.length)} µs per prefix (baseline)`);
console.log(`parseCodeGuide: ${micro(guide, code.length)} µs per prefix`);
console.log(`parseTalkAnswer: ${micro(answer, talk.length)} µs per prefix`);
console.log(`ratio parse/split: ${((guide + answer) / baseline).toFixed(2)}`);
