// Every piece of text the user types reaches exactly one place: the call it was typed for, or its own draft
// until that call exists. Checked over random sequences of what a user does (and what befalls the page),
// against the real navigation, live-call controller, drafts and call library over an in-memory data folder.
// The seed is printed; NORVU_TYPED_TEXT_SEED replays it.
import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import type { BusyState } from '../foundation/store';
import { parseInstanceKey } from '../library/calendar';
import { parseCallFile } from '../library/calls';
import type { CalendarEvent } from '../library/record';
import { FakeCapture, type Harness, liveHarness, settle, T0 } from '../live/testing/liveHarness';
import { QuitBlock } from '../updates/quitBlock';
import { QuitCoordinator } from '../updates/quitCoordinator';
import { Navigator } from './navigator';
import type { ChatThread } from './ports';

const MINUTE = 60_000;
const meeting = (id: string, title: string, from: number, to: number): CalendarEvent => ({
  id,
  title,
  start: new Date(T0 + from * MINUTE),
  end: new Date(T0 + to * MINUTE),
  attendees: [],
});
/** An ended meeting, the one under way, tomorrow's instance of the same invitation, and an odd id. */
const MEETINGS = [
  meeting('retro', 'Retro', -60, -30),
  meeting('weekly', 'Weekly', -5, 55),
  meeting('weekly', 'Weekly', 24 * 60 - 5, 24 * 60 + 55),
  meeting('norvu:new-note', 'Odd id', 120, 180),
];

type Road = 'page' | 'shortcut' | 'noteButton' | 'newNote' | 'detected';
type Action =
  | { t: 'draft'; m: number }
  | { t: 'note' }
  | { t: 'live' }
  | { t: 'mend' }
  | { t: 'clear' }
  | { t: 'say' }
  | { t: 'ask' }
  | { t: 'start'; road: Road; m: number }
  | { t: 'answer'; ok: boolean }
  | { t: 'stop' }
  | { t: 'underWay'; m: number }
  | { t: 'wait'; ms: number }
  | { t: 'crash'; rounds: number; unread: boolean }
  | { t: 'quit'; goLive: boolean }
  | { t: 'pull' };

const m = fc.integer({ min: 0, max: MEETINGS.length - 1 });
const action: fc.Arbitrary<Action> = fc.oneof(
  { arbitrary: fc.record({ t: fc.constant('draft' as const), m }), weight: 4 },
  { arbitrary: fc.record({ t: fc.constant('note' as const) }), weight: 2 },
  { arbitrary: fc.record({ t: fc.constant('live' as const) }), weight: 2 },
  fc.record({ t: fc.constant('mend' as const) }),
  fc.record({ t: fc.constant('clear' as const) }),
  { arbitrary: fc.record({ t: fc.constant('say' as const) }), weight: 2 },
  fc.record({ t: fc.constant('ask' as const) }),
  {
    arbitrary: fc.record({
      t: fc.constant('start' as const),
      road: fc.constantFrom<Road>('page', 'shortcut', 'noteButton', 'newNote', 'detected'),
      m,
    }),
    weight: 6,
  },
  { arbitrary: fc.record({ t: fc.constant('answer' as const), ok: fc.boolean() }), weight: 5 },
  { arbitrary: fc.record({ t: fc.constant('stop' as const) }), weight: 2 },
  fc.record({ t: fc.constant('underWay' as const), m: fc.constantFrom(-1, 1, 3) }),
  { arbitrary: fc.record({ t: fc.constant('wait' as const), ms: fc.constantFrom(1, 450, 3_500) }), weight: 2 },
  {
    // unread: the next page finds the drafts file unreadable for a moment (a network folder's passing error).
    arbitrary: fc.record({ t: fc.constant('crash' as const), rounds: fc.nat(40), unread: fc.boolean() }),
    weight: 2,
  },
  fc.record({ t: fc.constant('quit' as const), goLive: fc.boolean() }),
  fc.record({ t: fc.constant('pull' as const) }),
);

/** What a token was typed for. */
type Target = { kind: 'meeting'; m: number } | { kind: 'note' } | { kind: 'call'; event?: CalendarEvent | undefined };

/** The page as it runs over a data folder: a crash or a quit leaves the folder to the next one. */
interface World {
  h: Harness;
  navigation: Navigator;
  quit: QuitCoordinator;
  starting: Promise<void>[];
  quitted: boolean;
}

/** start_capture answers when the sequence says; stop_capture at once. */
class HeldStarts extends FakeCapture {
  constructor() {
    super();
    this.autoAnswer = false;
  }
  override stopCapture = async (): Promise<void> => {
    this.stops += 1;
  };
}

async function boot(files: MemoryFiles, underWay: { event: CalendarEvent | undefined }): Promise<World> {
  const h = liveHarness(files, new HeldStarts());
  h.listed.push(...MEETINGS);
  h.controller.eventProvider = () => underWay.event;
  const navigation = new Navigator({
    live: h.controller,
    library: h.library,
    drafts: h.drafts,
    events: () => h.listed,
    windows: { showMain: async () => undefined, showPanel: async () => undefined },
    newChat: () => ({}) as ChatThread,
    relatedCalls: () => [],
  });
  h.controller.onCallSaved = (call) => navigation.callSaved(call);
  const world: World = { h, navigation, starting: [], quitted: false, quit: undefined as unknown as QuitCoordinator };
  const busy = {
    get active() {
      return h.busy.active;
    },
    set: (on: boolean) => {
      h.busy.active = on;
    },
  };
  world.quit = new QuitCoordinator({
    adapter: {
      quit: async () => {
        world.quitted = true;
      },
      showMain: async () => undefined,
      installUpdate: async () => undefined,
    },
    busy: busy as unknown as BusyState,
    block: new QuitBlock(),
    recording: h.controller,
    savers: {
      drafts: h.drafts,
      cards: { flush: async () => undefined },
      calls: h.library,
      sessions: { flush: async () => undefined },
    },
  });
  await Promise.all([h.library.reload(), h.controller.recover(), h.drafts.load()]);
  return world;
}

/** The data folder as a crash leaves it: what was written, not what was about to be. */
const crashed = (files: MemoryFiles): MemoryFiles => new MemoryFiles(Object.fromEntries(files.files));

interface Place {
  where: string;
  text: string;
  event?: CalendarEvent | undefined;
  key?: string;
}

function places(files: MemoryFiles): Place[] {
  const found: Place[] = [];
  for (const [path, text] of files.files) {
    if (path === 'drafts.json' || path === 'new-note.json') {
      let value: Record<string, unknown> = {};
      try {
        value = JSON.parse(text) as Record<string, unknown>;
      } catch {
        continue;
      }
      for (const [key, draft] of Object.entries(value)) {
        if (typeof draft === 'string') found.push({ where: `${path}:${key}`, text: draft, key });
      }
    } else if (/^calls\/[^/]+\/call\.json$/.test(path) || /^calls\/\.unsaved\/\d+\.json$/.test(path)) {
      const call = parseCallFile(text);
      found.push({ where: path, text: call.notes, event: call.event });
    }
  }
  return found;
}

const sameMeeting = (a: CalendarEvent, b: CalendarEvent): boolean =>
  a.id === b.id && a.start.getTime() === b.start.getTime();

async function run(actions: Action[]): Promise<void> {
  vi.clearAllTimers();
  vi.setSystemTime(T0);
  const underWay: { event: CalendarEvent | undefined } = { event: MEETINGS[1] };
  let w = await boot(new MemoryFiles(), underWay);
  const typed = new Map<string, Target>();
  /** Tokens the user took out of a call's notes, or that no file held when the page last crashed. */
  const gone = new Set<string>();
  let next = 0;
  const token = (target: Target): string => {
    const text = `[t${next++}]`;
    typed.set(text, target);
    return text;
  };
  const append = (text: string, more: string): string => (text === '' ? more : `${text} ${more}`);
  const restart = async (files: MemoryFiles, unread = false) => {
    // What the page had not written yet is lost, and what it had not yet taken out is back.
    const held = places(files);
    for (const text of typed.keys()) {
      if (held.some((place) => place.text.includes(text))) gone.delete(text);
      else gone.add(text);
    }
    if (unread)
      for (let i = 0; i < 2; i++) files.failOnce('readText', 'drafts.json', 'Input/output error (os error 5)');
    w = await boot(files, underWay);
  };

  for (const step of actions) {
    const { h, navigation } = w;
    const live = h.controller;
    switch (step.t) {
      case 'draft': {
        const page = { kind: 'event' as const, event: MEETINGS[step.m] as CalendarEvent };
        if (navigation.state(page).kind !== 'upcoming') break;
        navigation.setNotes(page, append(navigation.notes(page), token({ kind: 'meeting', m: step.m })));
        break;
      }
      case 'note': {
        const page = { kind: 'live' as const };
        if (navigation.state(page).kind !== 'empty') break;
        navigation.setNotes(page, append(navigation.notes(page), token({ kind: 'note' })));
        break;
      }
      case 'live': {
        const page = { kind: 'live' as const };
        if (navigation.state(page).kind !== 'live') break;
        navigation.setNotes(page, append(navigation.notes(page), token({ kind: 'call', event: live.event })));
        break;
      }
      case 'mend': {
        if (!live.isListening) break;
        const first = /\[t\d+\]/.exec(live.notes)?.[0];
        if (!first) break;
        gone.add(first);
        live.update({ notes: live.notes.replace(first, token({ kind: 'call', event: live.event })) });
        break;
      }
      case 'clear':
        if (!live.isListening) break;
        for (const text of typed.keys()) if (live.notes.includes(text)) gone.add(text);
        live.update({ notes: '' });
        break;
      case 'say':
        h.capture.say('them', 'final', 'Thanks for joining.');
        break;
      case 'ask':
        // Call detection's "ask" rule: the meeting under way is set, and the panel offers to record.
        if (!live.isListening && !live.isStarting && !live.hasUnsavedCall) live.update({ event: underWay.event });
        break;
      case 'start': {
        const roads: Record<Road, () => Promise<void>> = {
          page: () => navigation.start({ kind: 'event', event: MEETINGS[step.m] as CalendarEvent }),
          shortcut: () => navigation.start(navigation.liveMeeting),
          noteButton: () => navigation.recordNote(),
          newNote: async () => navigation.newNote(),
          detected: () => {
            // Call detection starts nothing while a recording starts, listens or waits to be saved.
            if (h.busy.active || live.hasUnsavedCall || live.isListening || live.isStarting) return Promise.resolve();
            const event = underWay.event;
            if (event) return navigation.start({ kind: 'event', event });
            live.update({ event: undefined });
            return navigation.start({ kind: 'live' });
          },
        };
        w.starting.push(roads[step.road]());
        break;
      }
      case 'answer': {
        for (let i = 0; i < 2000 && h.capture.pendingStarts.length === 0 && live.isStarting; i++)
          await Promise.resolve();
        const answer = h.capture.pendingStarts.shift();
        if (step.ok) answer?.resolve();
        else answer?.reject(new Error('No microphone'));
        break;
      }
      case 'stop':
        void live.stop();
        break;
      case 'underWay':
        underWay.event = step.m < 0 ? undefined : MEETINGS[step.m];
        break;
      case 'wait':
        await vi.advanceTimersByTimeAsync(step.ms);
        break;
      case 'crash':
        await settle(step.rounds);
        await restart(crashed(h.files), step.unread);
        break;
      case 'quit': {
        const quitting = w.quit.requestQuit();
        if (step.goLive) {
          await settle(5);
          h.capture.pendingStarts.shift()?.resolve();
        }
        await vi.advanceTimersByTimeAsync(5_000);
        await quitting;
        if (w.quitted) await restart(crashed(h.files));
        break;
      }
      case 'pull': {
        // Another device's drafts file, merged by key into this one's by the backup, then read again.
        const text = h.files.files.get('drafts.json');
        let ours: Record<string, string> = {};
        try {
          ours = text ? (JSON.parse(text) as Record<string, string>) : {};
        } catch {
          ours = {};
        }
        h.files.files.set('drafts.json', JSON.stringify({ ...ours, [`elsewhere-${next}`]: 'Typed on the laptop' }));
        void h.drafts.meetings.load();
        break;
      }
    }
    await settle(2);
  }

  // The user finishes: a start still waiting answers, the recording stops, the call is saved, and the page
  // is closed and opened again (a copy left on disk is taken up, and named drafts let go).
  for (let i = 0; i < 3; i++) {
    for (const answer of w.h.capture.pendingStarts.splice(0)) answer.resolve();
    await vi.advanceTimersByTimeAsync(5_000);
    if (w.h.controller.isListening) await w.h.controller.stop();
    if (w.h.controller.hasUnsavedCall) await w.h.controller.retrySave();
    await w.h.drafts.flush();
    await vi.advanceTimersByTimeAsync(5_000);
  }
  await restart(crashed(w.h.files));
  await vi.advanceTimersByTimeAsync(5_000);
  const held = places(w.h.files);

  for (const [text, target] of typed) {
    const at = held.filter((place) => place.text.includes(text));
    const where = at.map((place) => place.where);
    if (gone.has(text)) {
      expect(where, `${text}, taken out of its call, is nowhere`).toEqual([]);
      continue;
    }
    expect(where, `${text} (${JSON.stringify(target)}) is in exactly one place: ${where.join(' ')}`).toHaveLength(1);
    const place = at[0] as Place;
    if (target.kind === 'meeting') {
      const own = MEETINGS[target.m] as CalendarEvent;
      if (place.key !== undefined) {
        expect(place.where.startsWith('drafts.json:'), `${text} stays a meeting's draft`).toBe(true);
        expect(parseInstanceKey(place.key)?.id ?? place.key, `${text} in its meeting's draft`).toBe(own.id);
      } else {
        expect(place.event && sameMeeting(place.event, own), `${text} in a call of its own meeting`).toBe(true);
      }
    }
    if (target.kind === 'note') expect(place.where, `${text} is no meeting's draft`).not.toMatch(/^drafts\.json:/);
  }
  // A listed meeting's page shows only what was typed for it.
  for (const [index, event] of MEETINGS.entries()) {
    const page = { kind: 'event' as const, event };
    if (w.navigation.state(page).kind !== 'upcoming') continue;
    for (const text of w.navigation.notes(page).match(/\[t\d+\]/g) ?? []) {
      const target = typed.get(text);
      // Typed into a start of this meeting that never became a call, it came back to the meeting.
      const forIt =
        target?.kind === 'call'
          ? target.event && sameMeeting(target.event, event)
          : target?.kind === 'meeting' && target.m === index;
      expect(forIt, `${text} (${JSON.stringify(target)}) on the page of meeting ${index}`).toBe(true);
    }
  }
}

describe('typed text', () => {
  it('reaches exactly one place, whatever the user does and however the page ends', async () => {
    const seed = Number(process.env.NORVU_TYPED_TEXT_SEED ?? Date.now() % 2 ** 31);
    console.log(`typed text model: seed ${seed} (NORVU_TYPED_TEXT_SEED=${seed} replays it)`);
    vi.useFakeTimers({ now: T0 });
    try {
      await fc.assert(
        fc.asyncProperty(fc.array(action, { minLength: 1, maxLength: 40 }), (actions) => run(actions)),
        { seed, numRuns: 400 },
      );
    } finally {
      vi.useRealTimers();
    }
  }, 240_000);
});
