// How soon a suggestion starts after the other side finishes a question: the real live-call controller
// with the real model client, evidence stages and call session, against the stand-in, which answers
// every generate request after a fixed delay. The baseline is one bare generate request to the same
// route in the same run (request sent to first reply text). The controller's own cost shows as the
// ratio above what its design asks for: the 250 ms question delay and two requests (selection, answer).
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { MemoryFiles } from '../../page/src/foundation/memoryFiles';
import { defaultPrefs, type PrefKey, type Prefs } from '../../page/src/foundation/prefs';
import type { CaptureStatusEvent, TranscriptEvent } from '../../page/src/foundation/records';
import { ObservableStore } from '../../page/src/foundation/store';
import { nodeHttp, type Standin } from '../../page/src/foundation/testing/standin';
import { CallLibrary } from '../../page/src/library/calls';
import { KnowledgeStore } from '../../page/src/library/knowledge';
import { AiClient } from '../../page/src/model/aiClient';
import { ThinkingMemory } from '../../page/src/model/thinkingMemory';
import { AnsweredSet } from '../../page/src/live/answeredSet';
import { LiveCallController } from '../../page/src/live/liveCallController';
import { liveModelOver } from '../../page/src/live/modelRoad';

const DELAY_MS = 150;
const ROUNDS = 12;
const WARMUP = 2;
const TOKEN = 'nrv_bench_live_answer_0123456789';

// Run as `node bench/page/run.mjs live-answer` from anywhere: the repository is two folders above it.
const repo = resolve(dirname(process.argv[1] ?? '.'), '..', '..');

const events = (text: string) => ({
  delayMs: DELAY_MS,
  events: [{ candidates: [{ content: { parts: [{ text }] } }] }],
});

function selection(question: string): string {
  return JSON.stringify({
    subject: 'the question',
    question,
    answerability: 'supported',
    facts: [{ source: 'conversation', quote: question }],
    unknown: '',
    tone: 'neutral',
  });
}

const SAY = 'SAY: We run a two-week pilot on your own data.\nNOTE: Onboarding included.\nSOURCES: none';

class MemoryStorage {
  private readonly values = new Map<string, string>();
  get = (key: string) => this.values.get(key);
  set = (key: string, value: string) => void this.values.set(key, value);
  remove = (key: string) => void this.values.delete(key);
}

class BenchPrefs extends ObservableStore {
  prefs: Prefs = { ...defaultPrefs('en'), respondToEverything: false };
  set<K extends PrefKey>(key: K, value: Prefs[K]): void {
    this.prefs = { ...this.prefs, [key]: value };
    this.changed();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

async function bareRequest(standin: Standin, baseURL: string): Promise<number> {
  await standin.script('ai.generate', events(SAY));
  const client = new AiClient({
    apiKey: TOKEN,
    baseURL,
    http: nodeHttp,
    thinking: new ThinkingMemory(new MemoryStorage()),
  });
  const started = performance.now();
  for await (const piece of client.stream('You answer.', 'How does the pilot work?')) {
    if (piece) break;
  }
  return performance.now() - started;
}

async function main(): Promise<void> {
  const client = (await import(pathToFileURL(join(repo, 'tests/standin/client.mjs')).href)) as {
    startStandin: () => Promise<Standin>;
  };
  const standin = await client.startStandin();
  try {
    const baseURL = `${standin.httpUrl}/api/ai/v1`;
    const thinking = new ThinkingMemory(new MemoryStorage());
    let generated = 0;
    const http: typeof nodeHttp = (request) => {
      if (request.url.includes(':streamGenerateContent')) generated += 1;
      return nodeHttp(request);
    };
    const model = liveModelOver((options = {}) => new AiClient({ apiKey: TOKEN, baseURL, http, thinking, ...options }));
    const files = new MemoryFiles();
    const transcript = new Set<(event: TranscriptEvent) => void>();
    const controller = new LiveCallController({
      adapter: {
        kind: 'browser',
        startCapture: async () => undefined,
        stopCapture: async () => undefined,
        onTranscript: (handler) => (transcript.add(handler), () => transcript.delete(handler)),
        onCaptureStatus: (_handler: (event: CaptureStatusEvent) => void) => () => undefined,
        showPanel: async () => undefined,
        readText: files.readText,
        writeText: files.writeText,
        listDir: files.listDir,
        trash: files.trash,
      },
      library: new CallLibrary(files),
      knowledge: new KnowledgeStore(files, {
        pack: undefined,
        setPack: () => undefined,
      }),
      prefs: new BenchPrefs(),
      auth: { token: TOKEN, tokenRejected: () => undefined },
      busy: { active: false },
      model,
      serverBase: () => standin.httpUrl,
      now: Date.now,
    });
    await controller.start();

    const answered: number[] = [];
    const bare: number[] = [];
    const perQuestion: number[] = [];
    for (let round = 0; round < ROUNDS + WARMUP; round++) {
      const question = `How does step ${round} of the pilot work for our team?`;
      // Every round asks anew: the same question within 90 s is, by design, not answered twice.
      controller.answered = new AnsweredSet();
      await standin.script('ai.generate', [events(selection(question)), events(SAY)]);
      const before = generated;
      const sayShown = new Promise<void>((done) => {
        const unsubscribe = controller.subscribe(() => {
          const shown = controller.suggestion;
          if (shown.kind === 'showing' && shown.question === question && shown.suggestion.say !== '') {
            unsubscribe();
            done();
          }
        });
      });
      const started = performance.now();
      for (const handler of transcript) handler({ speaker: 'them', kind: 'final', text: question });
      await sayShown;
      const took = performance.now() - started;
      await new Promise((settled) => setTimeout(settled, 50));
      const bareTook = await bareRequest(standin, baseURL);
      if (round < WARMUP) continue;
      answered.push(took);
      bare.push(bareTook);
      perQuestion.push(generated - before);
    }
    await controller.stop();

    const answerMs = median(answered);
    const bareMs = median(bare);
    console.log(`stand-in delay per generate request: ${DELAY_MS} ms; rounds: ${ROUNDS}`);
    console.log(`final question to first SAY text (median): ${answerMs.toFixed(1)} ms`);
    console.log(`one bare generate request (median):       ${bareMs.toFixed(1)} ms`);
    console.log(`design floor (question delay and two bare requests): ${(250 + 2 * bareMs).toFixed(1)} ms`);
    console.log(`model requests per question: ${perQuestion.join(', ')}`);
    console.log(`ratio (question to SAY / bare request): ${(answerMs / bareMs).toFixed(2)}`);
  } finally {
    await standin.stop();
  }
}

await main();
