// The interview window's snapshot late in a long interview (three tabs of 40 answered questions, a
// code tab with 12 solution versions of 400-line files), rebuilt while an answer streams, as the main
// page does at most every 80 ms. The baseline, measured in the same run, is JSON.stringify of the same
// content straight from the store's records (the tabs and the solutions, the versions' screenshot data
// set aside beforehand): the least that putting this content on the window channel can cost. A ratio
// near 1 means building the snapshot costs little beyond serialising what it has to carry.

import type { InterviewTab, InterviewTurn, SolutionVersion, TabSolution } from '../../page/src/interview/copilotTypes';
import { makeInterviewSnapshot, type InterviewWindowSources } from '../../page/src/interview/interviewWindowModels';
import { readInterviewSnapshot } from '../../page/src/interview/interviewWindowState';
import { random, sentence } from './generatedCalls';
import { median, timeSync } from './measure';

const TURNS = 40;
const VERSIONS = 12;
const FILE_LINES = 400;
const ROUNDS = 41;
const WARMUP = 5;
const INTERVAL_MS = 80;

function paragraph(sentences: number): string {
  return Array.from({ length: sentences }, () => `${sentence(8 + random(12))}.`).join(' ');
}

function turn(index: number, kind: 'code' | 'behavioral'): InterviewTurn {
  const question = `${sentence(10 + random(10))}?`;
  const reply: InterviewTurn['reply'] =
    kind === 'code'
      ? {
          kind: 'spoken',
          answer: {
            say: paragraph(2),
            more: paragraph(3),
            points: [sentence(8), sentence(8)],
            script: paragraph(4),
          },
        }
      : {
          kind: 'talk',
          answer: {
            kind: 'behavioral',
            concise: paragraph(2),
            more: paragraph(3),
            summary: [sentence(8), sentence(8), sentence(8)],
            expanded: paragraph(6),
            conciseScript: paragraph(3),
            expandedScript: paragraph(6),
            story: 'Migration at scale',
          },
        };
  return {
    id: `turn-${kind}-${index}`,
    question,
    withScreen: index % 5 === 0,
    reply,
    state: { kind: 'done' },
  };
}

function tab(id: string, kind: 'code' | 'behavioral', title: string): InterviewTab {
  return {
    setup: { id, kind, title, length: 'both' },
    turns: Array.from({ length: TURNS }, (_, i) => turn(i, kind)),
    draft: '',
  };
}

function sourceFile(version: number): string {
  return Array.from(
    { length: FILE_LINES },
    (_, line) => `    value_${line} = compute(items[${line}], ${version})  # ${sentence(3 + random(5))}`,
  ).join('\n');
}

/** A screenshot as the store holds it while a call runs: about 150 KB of JPEG as Base64. */
function screenshot(index: number) {
  return {
    id: `shot-${index}`,
    mime: 'image/jpeg',
    data: 'A'.repeat(150_000),
    thumbnail: [],
    pid: null,
  };
}

function version(index: number, screenshots: boolean): SolutionVersion {
  return {
    guide: {
      language: 'python',
      sayFirst: paragraph(2),
      walkthrough: paragraph(12),
      changes: `- ${sentence(8)}\n- ${sentence(8)}`,
      fileName: 'solution.py',
      file: sourceFile(index),
      script: paragraph(6),
      complete: true,
      clarification: false,
    },
    screenshots: screenshots ? [screenshot(index * 2), screenshot(index * 2 + 1)] : [],
    ask: sentence(20),
    sourceTranscript: paragraph(20),
    sourceScreenshotCount: 2,
    at: new Date(Date.UTC(2026, 0, 5, 14, index)).toISOString(),
    tests: { kind: 'passed', output: 'ok\n' },
    repaired: index % 4 === 3,
  };
}

const tabs = [
  tab('code', 'code', 'Code & system design'),
  tab('talk', 'behavioral', 'Behavioral'),
  tab('talk-2', 'behavioral', 'Behavioral'),
];
const solution: TabSolution = {
  versions: Array.from({ length: VERSIONS }, (_, i) => version(i, true)),
  generating: false,
  showsWalkthrough: false,
};
const solutions = new Map([['code', solution]]);
// The answer being streamed: the selected behavioral tab's newest turn.
const streaming = tabs[1]?.turns.at(-1) as InterviewTurn;
streaming.state = { kind: 'streaming' };

const copilot = {
  active: true,
  shown: tabs,
  selected: tabs[1],
  selectedID: 'talk',
  solutions,
  tray: [screenshot(100), screenshot(101)],
  trayNote: undefined,
  useScreen: true,
  repoContext: [{ path: 'app.py', text: sourceFile(99) }],
  listening: undefined,
  pendingDetail: undefined,
  theySaid: () => 'Tell me about a time you disagreed with your manager.',
};
const sources = {
  copilot,
  live: {
    isListening: true,
    personaName: 'Interview candidate',
    transcript: { lines: [] },
  },
  knowledge: { personas: [{ name: 'Interview candidate' }, { name: 'Coach' }] },
  prefs: { prefs: { hideFromCapture: false } },
  protection: { active: false, error: 'Screen protection is unavailable' },
  windowPrefs: {
    prefs: { popupOpacity: 0.9, keepTextSolid: true, clickThrough: false },
  },
} as unknown as InterviewWindowSources;

// The same content as it sits in the store, minus the screenshot data no window is sent.
const storeContent = {
  tabs,
  solutions: {
    code: {
      ...solution,
      versions: solution.versions.map((each) => ({ ...each, screenshots: [] })),
    },
  },
};

const words = sentence(400).split(' ');
let streamed = 0;
/** One more word of the streaming answer, as between two snapshots. */
function streamOn() {
  if (streaming.reply.kind !== 'talk') return;
  const answer = streaming.reply.answer;
  streaming.reply = {
    kind: 'talk',
    answer: {
      ...answer,
      expanded: `${answer.expanded} ${words[streamed++ % 400]}`,
    },
  };
}

let size = 0;
let text = '';
const snapshot = () => {
  text = JSON.stringify(makeInterviewSnapshot(sources));
  size = text.length;
};
const baseline = () => JSON.stringify(storeContent).length;
const windowRead = () => readInterviewSnapshot(JSON.parse(text));

const snapshotTimes: number[] = [];
const baselineTimes: number[] = [];
const readTimes: number[] = [];
for (let round = 0; round < ROUNDS + WARMUP; round++) {
  streamOn();
  const a = timeSync(snapshot);
  const b = timeSync(baseline);
  const c = timeSync(windowRead);
  if (round >= WARMUP) {
    snapshotTimes.push(a);
    baselineTimes.push(b);
    readTimes.push(c);
  }
}
const built = median(snapshotTimes);
const serialised = median(baselineTimes);
const read = median(readTimes);
console.log(
  `${tabs.length} tabs of ${TURNS} turns, ${VERSIONS} versions of ${FILE_LINES}-line files; snapshot ${(size / 1024).toFixed(0)} KiB`,
);
console.log(
  `snapshot built and serialised: ${built.toFixed(2)} ms (${((built / INTERVAL_MS) * 100).toFixed(1)}% of the ${INTERVAL_MS} ms between snapshots)`,
);
console.log(`the window reading it (parse and check): ${read.toFixed(2)} ms`);
console.log(`the store's same content serialised: ${serialised.toFixed(2)} ms (baseline)`);
console.log(`ratio snapshot/store content serialised: ${(built / serialised).toFixed(2)}`);
// The window models load the page's adapter, whose preview side keeps a broadcast channel open.
process.exit(0);
