// A live-call controller over fakes for unit tests: capture commands answered by hand, the in-memory
// data folder with the real call library and knowledge store, preferences in memory, and a fake model
// that counts its requests by stage and answers from a script.
import { afterEach, beforeEach, vi } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { defaultPrefs, type PrefKey, type Prefs } from '../../foundation/prefs';
import type { CaptureOptions, CaptureStatusEvent, HeardFinals, TranscriptEvent } from '../../foundation/records';
import { ObservableStore } from '../../foundation/store';
import { CallLibrary } from '../../library/calls';
import { DraftsStore, MeetingDrafts } from '../../library/calendar';
import { type CalendarEvent, NEW_NOTE_FILE } from '../../library/record';
import { KnowledgeStore } from '../../library/knowledge';
import { memoryPreference } from '../../library/knowledge/testing/memoryPreference';
import { LiveCallController } from '../liveCallController';
import type { LiveCallDeps } from '../liveCallState';
import { UNSAVED_DIR } from '../unsavedCalls';
import type { LiveAiClient, LiveAiSession, LiveAnswerRequest, LiveModel, StageRequest } from '../liveModel';

export interface Deferred {
  promise: Promise<void>;
  resolve: () => void;
  reject: (error: unknown) => void;
}

function deferred(): Deferred {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * start_capture and stop_capture answer when the test says so (or at once with `autoAnswer`). Like the
 * program, it keeps the last recording's finals until told to forget them, and hears on while no page listens.
 */
export class FakeCapture {
  kind: 'desktop' | 'browser' = 'desktop';
  /** The page's load comes after its web process ended. */
  restarted = false;
  heard: HeardFinals | undefined;
  private recording = false;
  autoAnswer = true;
  readonly starts: CaptureOptions[] = [];
  stops = 0;
  readonly pendingStarts: Deferred[] = [];
  readonly pendingStops: Deferred[] = [];
  startFailure: unknown;
  private transcriptHandlers = new Set<(event: TranscriptEvent) => void>();
  private statusHandlers = new Set<(event: CaptureStatusEvent) => void>();

  startCapture = (options: CaptureOptions): Promise<void> => {
    this.starts.push(options);
    if (this.startFailure !== undefined) return Promise.reject(this.startFailure);
    this.recording = true;
    this.heard = { startedAt: Date.now(), finals: [] };
    if (this.autoAnswer) return Promise.resolve();
    const answer = deferred();
    this.pendingStarts.push(answer);
    return answer.promise;
  };

  stopCapture = (): Promise<void> => {
    this.stops += 1;
    this.recording = false;
    if (this.autoAnswer) return Promise.resolve();
    const answer = deferred();
    this.pendingStops.push(answer);
    return answer.promise;
  };

  onTranscript = (handler: (event: TranscriptEvent) => void) => {
    this.transcriptHandlers.add(handler);
    return () => this.transcriptHandlers.delete(handler);
  };

  onCaptureStatus = (handler: (event: CaptureStatusEvent) => void) => {
    this.statusHandlers.add(handler);
    return () => this.statusHandlers.delete(handler);
  };

  get listeners(): number {
    return this.transcriptHandlers.size + this.statusHandlers.size;
  }

  heardFinals = async (): Promise<HeardFinals | undefined> => this.heard && structuredClone(this.heard);

  forgetHeardFinals = async (): Promise<void> => {
    this.heard = undefined;
  };

  say(speaker: 'you' | 'them', kind: 'volatile' | 'final', text: string): void {
    if (this.recording && kind === 'final' && text !== '') this.heard?.finals.push({ speaker, text, at: Date.now() });
    for (const handler of [...this.transcriptHandlers]) handler({ speaker, kind, text });
  }

  /** The page's web process ended: nothing of it hears the program any more. */
  pageEnded(): void {
    this.transcriptHandlers.clear();
    this.statusHandlers.clear();
  }

  status(event: CaptureStatusEvent): void {
    for (const handler of [...this.statusHandlers]) handler(event);
  }
}

export class FakePrefs extends ObservableStore {
  prefs: Prefs = defaultPrefs('en');

  set<K extends PrefKey>(key: K, value: Prefs[K]): void {
    this.prefs = { ...this.prefs, [key]: value };
    this.changed();
  }
}

export type StageName = StageRequest['stage'];

/** A model reply the test scripts: its pieces, or an error, optionally held until released. */
export interface ScriptedReply {
  pieces?: string[];
  error?: Error;
  hold?: Promise<void>;
}

const SELECTION_REPLY = '{"answerability":"supported"}';
export const SAY_REPLY = 'SAY: We can start with a two-week pilot.\nNOTE: Onboarding included.\nSOURCES: product.md';

/**
 * A fake of the model road: one selection and one answer request per grounded answer, counted by stage
 * (an answer the session serves from its reply cache is not a request).
 */
export class FakeModel implements LiveModel {
  signedIn = true;
  readonly requests: { stage: StageName | 'notes'; user: string; model: string }[] = [];
  readonly warmUps: number[] = [];
  readonly sessions: FakeSession[] = [];
  /** Replies of the answer stage, used in order; afterwards SAY_REPLY. */
  readonly answers: ScriptedReply[] = [];
  /** Replies of the live notes. */
  notesReply = '**Topics**\n- Pilot';

  count(stage: StageName | 'notes'): number {
    return this.requests.filter((request) => request.stage === stage).length;
  }

  makeClient = (options: { model?: string; maxOutputTokens?: number } = {}): LiveAiClient | undefined => {
    if (!this.signedIn) return undefined;
    const model = options.model ?? 'gemini-flash-lite-latest';
    const maxOutputTokens = options.maxOutputTokens ?? 1024;
    return {
      model,
      maxOutputTokens,
      warmUp: () => {
        this.warmUps.push(Date.now());
      },
      stream: (system: string, user: string, signal?: AbortSignal) => {
        const stage = system.startsWith('You keep running notes')
          ? 'notes'
          : system === 'select'
            ? 'selection'
            : 'answer';
        return this.reply(stage, user, model, signal);
      },
    };
  };

  makeSession = (client: LiveAiClient, system: string): LiveAiSession => {
    const session = new FakeSession(this, client, system);
    this.sessions.push(session);
    return session;
  };

  evidence: LiveModel['evidence'] = (pack, _context, conversation, trigger) => ({
    question:
      trigger.kind === 'question' || trigger.kind === 'remark' || trigger.kind === 'instruction' ? trigger.text : 'now',
    conversation,
    sources:
      conversation === ''
        ? []
        : [{ id: 'conversation', title: 'Actual conversation', kind: 'conversation', text: conversation }],
    preferences: pack.name,
  });

  async *answer(request: LiveAnswerRequest): AsyncGenerator<string> {
    let selection = '';
    const stage = { model: 'gemini-flash-latest', maxTokens: 2048, signal: request.signal, allowModelFallback: false };
    for await (const piece of request.stream({
      ...stage,
      system: 'select',
      user: JSON.stringify(request.input),
      stage: 'selection',
    })) {
      selection += piece;
    }
    if (request.signal.aborted) throw new DOMException('Aborted', 'AbortError');
    const user = JSON.stringify({ question: request.input.question, selection });
    yield* request.stream({ ...stage, system: request.format, user, maxTokens: request.maxTokens, stage: 'answer' });
  }

  async *reply(stage: StageName | 'notes', user: string, model: string, signal?: AbortSignal): AsyncGenerator<string> {
    this.requests.push({ stage, user, model });
    if (stage === 'selection') {
      yield SELECTION_REPLY;
      return;
    }
    if (stage === 'notes') {
      yield this.notesReply;
      return;
    }
    const scripted = this.answers.shift() ?? { pieces: [SAY_REPLY] };
    if (scripted.hold) await scripted.hold;
    if (scripted.error) throw scripted.error;
    for (const piece of scripted.pieces ?? []) {
      if (signal?.aborted) return;
      yield piece;
      await Promise.resolve();
    }
  }
}

class FakeSession implements LiveAiSession {
  prepared = 0;
  ended = false;
  private readonly cache = new Map<string, string>();

  constructor(
    private readonly model: FakeModel,
    readonly client: LiveAiClient,
    public system: string,
  ) {}

  prepare(): void {
    this.prepared += 1;
  }

  update(system: string): void {
    if (system === this.system) return;
    this.system = system;
    this.cache.clear();
  }

  async *stream(user: string, key: string | undefined, signal: AbortSignal): AsyncGenerator<string> {
    const cached = key === undefined ? undefined : this.cache.get(key);
    if (cached !== undefined) {
      yield cached;
      return;
    }
    let reply = '';
    for await (const piece of this.model.reply('answer', user, this.client.model, signal)) {
      reply += piece;
      yield piece;
    }
    if (key !== undefined && !signal.aborted && reply.includes('SAY:')) this.cache.set(key, reply);
  }

  end(): void {
    this.ended = true;
  }
}

export interface Harness {
  controller: LiveCallController;
  capture: FakeCapture;
  files: MemoryFiles;
  library: CallLibrary;
  knowledge: KnowledgeStore;
  prefs: FakePrefs;
  model: FakeModel;
  auth: { token: string | undefined; tokenRejected: ReturnType<typeof vi.fn> };
  busy: { active: boolean };
  /** The drafts over the same files, for the meetings in `listed`. */
  drafts: MeetingDrafts;
  listed: CalendarEvent[];
}

/** A controller over fakes; a second harness over the same `files` stands for a reloaded page. */
export function liveHarness(files = new MemoryFiles(), capture = new FakeCapture()): Harness {
  const library = new CallLibrary(files);
  const knowledge = new KnowledgeStore(files, memoryPreference());
  const prefs = new FakePrefs();
  const model = new FakeModel();
  const auth = { token: 'nrv_test_token_0123456789abcdef' as string | undefined, tokenRejected: vi.fn() };
  const busy = { active: false };
  const deps: LiveCallDeps = {
    adapter: {
      kind: capture.kind,
      startCapture: capture.startCapture,
      stopCapture: capture.stopCapture,
      onTranscript: capture.onTranscript,
      onCaptureStatus: capture.onCaptureStatus,
      heardFinals: capture.heardFinals,
      forgetHeardFinals: capture.forgetHeardFinals,
      restarted: capture.restarted,
      showPanel: async () => undefined,
      readText: files.readText,
      writeText: files.writeText,
      listDir: files.listDir,
      removeUnsavedCopy: (name) => files.remove(`${UNSAVED_DIR}/${name}`),
    },
    library,
    knowledge,
    prefs,
    auth,
    busy,
    model,
    serverBase: () => 'https://server.example',
    now: () => Date.now(),
  };
  const controller = new LiveCallController(deps);
  library.pendingCallID = () => controller.pendingCallID;
  const listed: CalendarEvent[] = [];
  const drafts = new MeetingDrafts(new DraftsStore(files), new DraftsStore(files, NEW_NOTE_FILE), () => listed);
  controller.drafts = drafts;
  return { controller, capture, files, library, knowledge, prefs, model, auth, busy, drafts, listed };
}

/** Lets every settled promise run its continuations (fake timers leave microtasks alone). */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/** Runs pending continuations until the check holds; fails after many rounds without it. */
export async function until(check: () => boolean, what = 'condition'): Promise<void> {
  for (let i = 0; i < 2000; i++) {
    if (check()) return;
    await Promise.resolve();
  }
  throw new Error(`never happened: ${what}`);
}

/** The tests' clock: Tuesday 4 March 2025, 15:05 UTC. */
export const T0 = Date.UTC(2025, 2, 4, 15, 5, 0);

/** Fake timers starting at T0 for every test of the calling file. */
export function fakeClock(): void {
  beforeEach(() => {
    vi.useFakeTimers({ now: T0 });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

/** A harness whose controller is listening. */
export async function recordingHarness(h: Harness = liveHarness()): Promise<Harness> {
  await h.controller.start();
  return h;
}
