import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { type CalendarEvent, callIdFor, newCall } from '../library/record';
import { parseCallFile, serializeCall } from '../library/calls';
import { liveTexts } from './liveCallController';
import {
  FakeCapture,
  fakeClock,
  liveHarness,
  recordingHarness,
  settle,
  T0,
  until,
  type Harness,
} from './testing/liveHarness';
import { NOTES_WRITE_DELAY_MS, UNSAVED_DIR, UNSAVED_WRITE_DELAY_MS } from './unsavedCalls';

const DISK_FULL = 'No space left on device (os error 28)';

fakeClock();

const savedCalls = (files: MemoryFiles) =>
  files
    .paths()
    .filter((path) => /^calls\/[^./][^/]*\/call\.json$/.test(path))
    .map((path) => parseCallFile(files.files.get(path) ?? ''));
const unsavedCopies = (files: MemoryFiles) => files.paths().filter((path) => path.startsWith(`${UNSAVED_DIR}/`));

describe('start', () => {
  it('asks for capture with the server, the pack vocabulary and the language preferences', async () => {
    const h = liveHarness();
    h.files.files.set('knowledge/Sales/vocabulary.txt', 'Norvu\n# comment\nAcme');
    h.prefs.set('language', 'en');
    h.prefs.set('extraLocales', '["de"]');
    await recordingHarness(h);
    expect(h.capture.starts).toEqual([
      {
        serverUrl: 'https://server.example',
        keyterms: ['Norvu', 'Acme'],
        language: 'multi',
        languageHints: ['en', 'de'],
      },
    ]);
    expect(h.controller.status).toEqual({ kind: 'listening', since: T0 });
    expect(h.controller.packName).toBe('Sales');
    expect(h.model.sessions).toHaveLength(1);
    expect(h.model.sessions[0]?.prepared).toBe(1);
  });

  it.each([
    ['unauthorized', liveTexts.expired, 1],
    ['Sign in to norvu to start recording.', "Couldn't start listening: Sign in to norvu to start recording.", 0],
  ])('start_capture failing with %j shows its own text', async (error, shown, rejected) => {
    const h = liveHarness();
    h.capture.startFailure = error;
    await h.controller.start();
    expect(h.controller.status).toEqual({ kind: 'failed', message: shown });
    expect(h.auth.tokenRejected).toHaveBeenCalledTimes(rejected);
    expect(h.capture.listeners).toBe(0);
  });

  it('without a sign-in fails at once and never asks for capture', async () => {
    const h = liveHarness();
    h.auth.token = undefined;
    await h.controller.start();
    expect(h.controller.status).toEqual({ kind: 'failed', message: liveTexts.signedOut });
    expect(h.capture.starts).toHaveLength(0);
  });

  it('forgets a calendar event that has already ended and the brief copied from its notes', async () => {
    const h = liveHarness();
    const event: CalendarEvent = {
      id: 'e1',
      title: 'Acme sync',
      start: new Date(T0 - 3_600_000),
      end: new Date(T0 - 1_800_000),
      attendees: [],
      notes: '  Agree on the pilot.  ',
    };
    h.controller.update({ event, brief: 'Agree on the pilot.' });
    await recordingHarness(h);
    expect(h.controller.event).toBeUndefined();
    expect(h.controller.brief).toBe('');
    h.controller.update({ notes: 'n' });
    await h.controller.stop();
    expect(savedCalls(h.files)[0]?.event).toBeUndefined();
  });
});

describe('finish and save', () => {
  it('writes nothing for a call with only volatile text and no notes', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'volatile', 'so what we were thinking');
    await h.controller.stop();
    expect(h.controller.status.kind).toBe('idle');
    expect(h.files.log.filter((entry) => entry.startsWith('write calls/'))).toEqual([]);
  });

  it('saves typed notes without a transcript, titled by the first sentence of the brief', async () => {
    const h = await recordingHarness();
    const saved = vi.fn();
    h.controller.onCallSaved = saved;
    h.controller.update({ notes: 'Follow up Friday', brief: 'Renewal talk with Acme. Ask about seats.' });
    await h.controller.stop();
    const [call] = savedCalls(h.files);
    expect(call).toMatchObject({ title: 'Renewal talk with Acme', lines: [], notes: 'Follow up Friday' });
    expect(h.controller.lastSavedCall?.id).toBe(call?.id);
    expect(saved).toHaveBeenCalledWith(h.controller.lastSavedCall);
    expect(h.library.calls.map((c) => c.id)).toEqual([call?.id]);
    expect([h.controller.notes, h.controller.brief, h.controller.status.kind]).toEqual(['', '', 'idle']);
  });

  it('runs one finish and one save for two quick stops', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'Hello there, nice to meet you all.');
    const first = h.controller.stop();
    const second = h.controller.stop();
    await Promise.all([first, second]);
    expect(h.capture.stops).toBe(1);
    expect(h.files.log.filter((entry) => entry.endsWith('/call.json'))).toHaveLength(1);
  });

  it('keeps a failed save, refuses to start, and retries with the notes of retry time', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'We need this by March.');
    h.controller.update({ notes: 'first' });
    h.files.failOnce('listDir', 'calls', DISK_FULL);
    await h.controller.stop();
    expect(h.controller.status).toEqual({ kind: 'failed', message: liveTexts.saveFailed + DISK_FULL });
    expect(h.controller.hasUnsavedCall).toBe(true);
    await settle();
    expect(unsavedCopies(h.files)).toHaveLength(1);

    await h.controller.start();
    expect(h.capture.starts).toHaveLength(1);

    h.controller.update({ notes: 'typed after the failure' });
    await h.controller.retrySave();
    const [call] = savedCalls(h.files);
    expect(call?.notes).toBe('typed after the failure');
    expect(call?.lines.map((l) => l.text)).toEqual(['We need this by March.']);
    expect(h.controller.status.kind).toBe('idle');
    await settle();
    expect(unsavedCopies(h.files)).toEqual([]);
  });

  it('writes again when notes are typed during the write', async () => {
    const h = await recordingHarness();
    h.controller.update({ notes: 'before' });
    const stopped = h.controller.stop();
    await until(() => h.controller.pendingCallID !== undefined, 'the pending call');
    const id = h.controller.pendingCallID ?? '';
    const held = h.files.hold('writeText', `calls/${id}/call.json`);
    await held.reached;
    h.controller.update({ notes: 'before and during' });
    held.release();
    await stopped;
    expect(savedCalls(h.files).map((c) => c.notes)).toEqual(['before and during']);
    expect(h.files.log.filter((entry) => entry.endsWith('/call.json'))).toHaveLength(2);
  });

  it('goes on with the folder the library gives a colliding call id', async () => {
    const h = await recordingHarness();
    h.controller.update({ notes: 'n', brief: 'Weekly sync' });
    const id = h.controller.makeRecord(Date.now())?.id ?? '';
    h.files.files.set(`calls/${id}/call.json`, '{}');
    const first = h.files.hold('writeText', `calls/${id}-2/call.json`);
    const stopped = h.controller.stop();
    await first.reached;
    h.controller.update({ notes: 'n and more' });
    const second = h.files.hold('writeText', `calls/${id}-2/call.json`);
    first.release();
    await second.reached;
    expect(h.controller.pendingCallID).toBe(`${id}-2`);
    second.release();
    await stopped;
    expect(h.controller.lastSavedCall?.id).toBe(`${id}-2`);
    expect(h.library.calls.map((c) => c.id)).toEqual([`${id}-2`]);
    expect(parseCallFile(h.files.files.get(`calls/${id}-2/call.json`) ?? '')).toMatchObject({
      id: `${id}-2`,
      notes: 'n and more',
    });
    expect(h.files.files.get(`calls/${id}/call.json`)).toBe('{}');
  });
});

describe('a recording that never became a call', () => {
  const meetingA: CalendarEvent = {
    id: 'a',
    title: 'Acme budget',
    start: new Date(T0),
    end: new Date(T0 + 3_600_000),
    attendees: [],
  };
  const meetingB: CalendarEvent = { ...meetingA, id: 'b', title: 'Team lunch' };

  it.each([
    [
      'a start while signed out',
      'PRIVATE: Acme budget 40k',
      async (h: Harness) => {
        h.auth.token = undefined;
        await h.controller.start();
        h.auth.token = 'nrv_test_token_0123456789abcdef';
      },
    ],
    [
      'a start refused by start_capture',
      'PRIVATE: Acme budget 40k',
      async (h: Harness) => {
        h.capture.startFailure = 'unauthorized';
        await h.controller.start();
        h.capture.startFailure = undefined;
      },
    ],
    [
      'a stop while the capture starts',
      'PRIVATE: Acme budget 40k',
      async (h: Harness) => {
        h.capture.autoAnswer = false;
        const starting = h.controller.start();
        await until(() => h.capture.pendingStarts.length === 1, 'start_capture');
        await h.controller.stop();
        h.capture.pendingStarts[0]?.resolve();
        await until(() => h.capture.stops === 1, 'stop_capture');
        h.capture.pendingStops[0]?.resolve();
        await starting;
        h.capture.autoAnswer = true;
      },
    ],
    [
      'a start refused while a quit or an update is under way',
      'PRIVATE: Acme budget 40k',
      async (h: Harness) => {
        h.busy.active = true;
        await h.controller.start();
        expect(h.capture.starts).toHaveLength(0);
        h.busy.active = false;
      },
    ],
    [
      'a recording where nothing was said or noted',
      '',
      async (h: Harness) => {
        await h.controller.start();
        await h.controller.stop();
      },
    ],
  ] as const)('%s leaves nothing of its meeting to the next recording', async (_what, notes, endWithoutCall) => {
    const h = liveHarness();
    h.controller.update({ event: meetingA, notes, brief: 'Acme budget review', app: 'Zoom' });
    h.controller.templateName = 'Sales discovery';
    await endWithoutCall(h);
    expect(h.files.log.filter((entry) => entry.startsWith('write calls/'))).toEqual([]);
    const { event, notes: left, brief, app, templateName } = h.controller;
    expect({ event, notes: left, brief, app, templateName }).toEqual({
      event: undefined,
      notes: '',
      brief: '',
      app: undefined,
      templateName: undefined,
    });

    h.controller.update({ event: meetingB });
    await h.controller.start();
    h.controller.update({ notes: 'Lunch at noon' });
    await h.controller.stop();
    const saved = savedCalls(h.files).map((call) => [
      call.title,
      call.event?.id,
      call.notes,
      call.brief,
      call.app,
      call.template,
    ]);
    expect(saved).toEqual([['Team lunch', 'b', 'Lunch at noon', '', undefined, undefined]]);
  });
});

describe("a meeting's draft", () => {
  const meeting: CalendarEvent = {
    id: 'sso',
    title: 'SSO review',
    start: new Date(T0 - 300_000),
    end: new Date(T0 + 3_600_000),
    attendees: [],
  };
  const DRAFT = 'Ask about SSO rollout and the Q3 budget';

  const draftsFile = (h: Harness) => JSON.parse(h.files.files.get('drafts.json') ?? '{}') as Record<string, string>;

  it.each([
    ['the event given before the start', (h: Harness) => h.controller.update({ event: meeting }), undefined],
    ['the meeting under way, taken when listening', () => undefined, meeting],
  ])(
    'moves into the notes when the recording gets %s: gone from the drafts once the copy holds it',
    async (_what, give, underWay) => {
      const h = liveHarness();
      h.drafts.set(meeting, DRAFT);
      h.drafts.set({ ...meeting, id: 'other' }, 'Not this one');
      await h.drafts.flush();
      h.controller.eventProvider = () => underWay;
      h.controller.update({ notes: 'Typed first' });
      give(h);
      await h.controller.start();
      expect(h.controller.event?.id).toBe('sso');
      expect(h.controller.notes).toBe(`Typed first\n\n${DRAFT}`);
      await settle(50);
      expect(parseCallFile(h.files.files.get(`${UNSAVED_DIR}/${T0}.json`) ?? '').notes).toContain(DRAFT);
      expect(draftsFile(h)).toEqual({ other: 'Not this one' });
      // Mended during the call: the saved notes hold the new wording, and the old one comes back nowhere.
      h.controller.update({ notes: 'Typed first\n\nAsk about SSO rollout' });
      await h.controller.stop();
      await settle(50);
      expect(savedCalls(h.files).map((call) => call.notes)).toEqual(['Typed first\n\nAsk about SSO rollout']);
      h.controller.update({ event: meeting });
      await h.controller.start();
      expect(h.controller.notes).toBe('');
    },
  );

  it('a crash after the copy is written and before the drafts are leaves the text in the copy alone', async () => {
    const h = liveHarness();
    h.drafts.set(meeting, DRAFT);
    await h.drafts.flush();
    h.files.hold('writeText', 'drafts.json');
    h.controller.update({ event: meeting });
    await h.controller.start();
    await settle(50);
    const copy = `${UNSAVED_DIR}/${T0}.json`;
    expect(parseCallFile(h.files.files.get(copy) ?? '').notes).toBe(DRAFT);
    expect(draftsFile(h)).toEqual({ sso: DRAFT });

    const reloaded = liveHarness(new MemoryFiles(Object.fromEntries(h.files.files)));
    await Promise.all([reloaded.controller.recover(), reloaded.drafts.load()]);
    await settle(50);
    expect([reloaded.controller.hasUnsavedCall, reloaded.controller.notes]).toEqual([true, DRAFT]);
    expect(draftsFile(reloaded)).toEqual({});
    await reloaded.controller.retrySave();
    await settle(50);
    expect(savedCalls(reloaded.files).map((call) => [call.notes, call.extra])).toEqual([[DRAFT, undefined]]);
  });

  it('a start that fails gives the notes back to the meeting, with what was typed while it started', async () => {
    const h = liveHarness();
    h.drafts.set(meeting, DRAFT);
    h.capture.startFailure = new Error('No microphone');
    h.controller.update({ event: meeting });
    const starting = h.controller.start();
    await until(() => h.controller.notes === DRAFT, 'the draft joined');
    h.controller.update({ notes: `${DRAFT} and seats` });
    await starting;
    expect([h.controller.status.kind, h.controller.notes]).toEqual(['failed', '']);
    expect(h.drafts.text(meeting)).toBe(`${DRAFT} and seats`);
  });

  it("the New note's text leaves only with the recording started from it, whatever a call's notes contain", async () => {
    const h = liveHarness();
    h.drafts.setNote('Q3');
    h.controller.update({ notes: 'Q3 numbers' });
    await h.controller.start();
    await h.controller.stop();
    await settle(50);
    expect([savedCalls(h.files).map((call) => call.notes), h.drafts.noteText()]).toEqual([['Q3 numbers'], 'Q3']);
    await h.controller.start({ note: true });
    expect(h.controller.notes).toBe('Q3');
    await settle(50);
    expect(JSON.parse(h.files.files.get('new-note.json') ?? '')).toEqual({});
  });

  it("an ended meeting's draft stays its own when the recording takes the meeting under way", async () => {
    const h = liveHarness();
    const ended = { ...meeting, id: 'ended', start: new Date(T0 - 3_600_000), end: new Date(T0 - 60_000) };
    h.drafts.set(ended, 'For the meeting that ended');
    h.drafts.set(meeting, DRAFT);
    h.controller.eventProvider = () => meeting;
    h.controller.update({ event: ended, brief: 'For the meeting that ended' });
    await h.controller.start();
    await settle(50);
    expect([h.controller.event?.id, h.controller.notes, h.controller.brief]).toEqual(['sso', DRAFT, '']);
    expect([h.drafts.text(ended), h.drafts.text(meeting)]).toEqual(['For the meeting that ended', '']);
  });
});

describe('capture status', () => {
  it.each([
    [
      'connected clears a reconnecting warning',
      [{ kind: 'reconnecting', speaker: 'them', message: 'Reconnecting to speech…' }],
      undefined,
    ],
    [
      'connected leaves a device warning',
      [{ kind: 'warning', speaker: 'you', message: 'Lost the microphone. Reconnecting…' }],
      'Lost the microphone. Reconnecting…',
    ],
    [
      'a failed side stays ahead of later warnings',
      [
        { kind: 'failed', speaker: 'them', message: 'Speech stopped for the call audio.' },
        { kind: 'reconnecting', speaker: 'you', message: 'Reconnecting to speech…' },
        { kind: 'warning', speaker: 'you', message: 'Lost the microphone. Reconnecting…' },
      ],
      'Speech stopped for the call audio.',
    ],
  ] as const)('%s', async (_what, events, shown) => {
    const h = await recordingHarness();
    for (const event of events) h.capture.status(event);
    h.capture.status({ kind: 'connected', speaker: 'you' });
    expect(h.controller.warning).toBe(shown);
    expect(h.controller.isListening).toBe(true);
  });

  it('hears the other side once and passes a refused speech token to the sign-in store', async () => {
    const h = await recordingHarness();
    h.capture.status({ kind: 'audible', speaker: 'you' });
    expect(h.controller.heardThem).toBe(false);
    h.capture.status({ kind: 'audible', speaker: 'them' });
    expect(h.controller.heardThem).toBe(true);
    h.capture.status({ kind: 'failed', speaker: 'you', reason: 'unauthorized', message: liveTexts.expired });
    expect(h.auth.tokenRejected).toHaveBeenCalledTimes(1);
    expect(h.controller.warning).toBe(liveTexts.expired);
    await h.controller.stop();
    expect(h.controller.warning).toBeUndefined();
  });
});

describe('a stop while the capture is starting', () => {
  it('is idle at once, stops the capture once start_capture answers, and the next start runs', async () => {
    const h = liveHarness();
    h.capture.autoAnswer = false;
    const starting = h.controller.start();
    await until(() => h.capture.pendingStarts.length === 1, 'start_capture');
    expect(h.controller.isStarting).toBe(true);
    await h.controller.stop();
    expect(h.controller.status.kind).toBe('idle');
    expect(h.capture.listeners).toBe(0);
    h.capture.pendingStarts[0]?.resolve();
    await until(() => h.capture.stops === 1, 'stop_capture');
    h.capture.pendingStops[0]?.resolve();
    await starting;
    expect(h.controller.status.kind).toBe('idle');
    expect(h.capture.stops).toBe(1);

    h.capture.autoAnswer = true;
    await h.controller.start();
    expect(h.controller.isListening).toBe(true);
  });
});

describe('the recovery copy of an unsaved call', () => {
  const path = `${UNSAVED_DIR}/${T0}.json`;
  const copyLines = (files: MemoryFiles) => parseCallFile(files.files.get(path) ?? '').lines.map((l) => l.text);
  const copyWrites = (files: MemoryFiles) => files.log.filter((entry) => entry === `write ${path}`).length;

  it('is written a few seconds after a final, at most that often in a busy call, and when stop begins', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'volatile', 'Can we');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.files.files.has(path)).toBe(false);

    h.capture.say('them', 'final', 'Can we see the security report?');
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS - 1);
    expect(h.files.files.has(path)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(copyLines(h.files)).toEqual(['Can we see the security report?']);

    // A final every half second for 12 s: every one is on disk within the delay, in few writes.
    for (let i = 0; i < 24; i++) {
      h.capture.say(i % 2 ? 'you' : 'them', 'final', `Line ${i}.`);
      await vi.advanceTimersByTimeAsync(500);
      const due = i + 1 - (2 * UNSAVED_WRITE_DELAY_MS) / 1000;
      if (due >= 0) expect(copyLines(h.files).join(' ')).toContain(`Line ${due}.`);
    }
    expect(copyWrites(h.files)).toBeLessThanOrEqual(1 + 12_000 / UNSAVED_WRITE_DELAY_MS + 1);

    // Stopping capture may take seconds; the last final is on disk before it has stopped.
    h.capture.autoAnswer = false;
    h.capture.say('you', 'final', 'Just before stop.');
    const stopped = h.controller.stop();
    await until(() => h.capture.pendingStops.length === 1, 'stop_capture');
    await settle();
    expect(copyLines(h.files).at(-1)).toMatch(/Just before stop\.$/);
    h.capture.pendingStops[0]?.resolve();
    await stopped;
  });

  it('is taken back by a reloaded page after a failed save', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'Can we see the security report?');
    h.controller.update({ notes: 'send SOC 2' });
    h.files.failOnce('listDir', 'calls', DISK_FULL);
    await h.controller.stop();
    await settle();
    expect(parseCallFile(h.files.files.get(path) ?? '').notes).toBe('send SOC 2');

    // The page reloads: a new controller over the same files finds the call.
    const capture = new FakeCapture();
    const reloaded = liveHarness(h.files, capture);
    await reloaded.controller.recover();
    expect(capture.stops).toBe(1);
    expect(reloaded.controller.status).toEqual({
      kind: 'failed',
      message: liveTexts.saveFailed + liveTexts.recovered,
    });
    expect(reloaded.controller.notes).toBe('send SOC 2');
    await reloaded.controller.start();
    expect(capture.starts).toHaveLength(0);
    await reloaded.controller.retrySave();
    expect(savedCalls(h.files).map((c) => [c.lines.length, c.notes])).toEqual([[1, 'send SOC 2']]);
    await settle();
    expect(unsavedCopies(h.files)).toEqual([]);
    expect(reloaded.controller.status.kind).toBe('idle');
  });

  it.each([['../../escaped'], ['x'.repeat(400)], ['a\u0000b']])(
    'whose id %j names no folder of its own is saved under a fresh id, and recording goes on',
    async (id) => {
      const files = new MemoryFiles();
      const record = newCall({
        id,
        title: 'Pricing call',
        startedAt: new Date(T0 - 600_000),
        endedAt: new Date(T0 - 60_000),
        notes: 'Send the SOC 2 report',
        lines: [{ speaker: 'them', text: 'Can we see it?', at: new Date(T0 - 300_000) }],
      });
      files.files.set(`${UNSAVED_DIR}/${T0 - 600_000}.json`, serializeCall(record));
      const h = liveHarness(files);
      await h.controller.recover();
      expect(h.controller.hasUnsavedCall).toBe(true);
      await h.controller.retrySave();
      await settle(50);
      const saved = savedCalls(files);
      expect(saved.map((call) => [call.id, call.title, call.notes, call.lines.length])).toEqual([
        [callIdFor('Pricing call', new Date(T0 - 600_000)), 'Pricing call', 'Send the SOC 2 report', 1],
      ]);
      expect(unsavedCopies(files)).toEqual([]);
      await h.controller.start();
      expect(h.controller.isListening).toBe(true);
    },
  );

  it('is deleted once the call is saved, never kept in the trash', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'Can we see the security report?');
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    expect(unsavedCopies(h.files)).toEqual([path]);
    await h.controller.stop();
    await settle();
    expect(savedCalls(h.files)).toHaveLength(1);
    expect(unsavedCopies(h.files)).toEqual([]);
    expect(h.files.log).toContain(`remove ${path}`);
    expect(h.files.under('trash')).toEqual([]);
  });

  it.each([
    ['under its own id', false],
    ['in a folder of its own beside a call of the same id', true],
  ])('of a call saved %s just before a crash is dropped at the next start, not offered', async (_what, taken) => {
    const h = await recordingHarness();
    h.controller.update({ brief: 'Weekly sync' });
    h.capture.say('them', 'final', 'Can we see the security report?');
    const id = h.controller.makeRecord(Date.now())?.id ?? '';
    if (taken) {
      h.files.seed(`calls/${id}/call.json`, h.files.files.get(`calls/${id}/call.json`) ?? '');
      h.files.files.delete(`calls/${id}/call.json`);
      h.files.dirs.add(`calls/${id}`);
    }
    // The program ends right after call.json is written: the copy is still there.
    h.files.failOnce('remove', path, 'killed');
    await h.controller.stop();
    await settle();
    expect(savedCalls(h.files)).toHaveLength(1);
    expect(unsavedCopies(h.files)).toEqual([path]);

    const reloaded = liveHarness(h.files);
    await reloaded.controller.recover();
    expect(reloaded.controller.hasUnsavedCall).toBe(false);
    expect(reloaded.controller.status.kind).toBe('idle');
    expect(unsavedCopies(h.files)).toEqual([]);
    await reloaded.controller.retrySave();
    expect(savedCalls(h.files)).toHaveLength(1);
  });

  it('holding notes typed while its save ran, after a crash between the two saves, completes that call, never a second', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'Can we see the security report?');
    h.controller.update({ notes: 'Send the SOC 2 report' });
    h.files.failOnce('remove', path, 'killed');
    await h.controller.stop();
    await settle();
    // The copy as the repeated save wrote it: the notes typed during the first save, which call.json lacks.
    const copy = parseCallFile(h.files.files.get(path) ?? '');
    h.files.files.set(path, serializeCall({ ...copy, notes: `${copy.notes}\n\nand the pricing sheet` }));

    const reloaded = liveHarness(h.files);
    await reloaded.controller.recover();
    await settle();
    expect(reloaded.controller.hasUnsavedCall).toBe(false);
    expect(savedCalls(h.files).map((call) => call.notes)).toEqual(['Send the SOC 2 report\n\nand the pricing sheet']);
    expect(unsavedCopies(h.files)).toEqual([]);
  });

  it('on a slow disk keeps one write waiting, which takes the call as it stands when the running one ends', async () => {
    const h = await recordingHarness();
    const slow = h.files.hold('writeText', path);
    h.capture.say('them', 'final', 'Line 0.');
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    await slow.reached;
    for (let i = 1; i <= 5; i++) {
      h.capture.say('you', 'final', `Line ${i}.`);
      await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    }
    slow.release();
    await vi.advanceTimersByTimeAsync(0);
    await settle();
    expect(copyWrites(h.files)).toBe(2);
    expect(copyLines(h.files).at(-1)).toMatch(/Line 5\.$/);
  });

  it('that cannot be written is said to the user and tried again until it is written', async () => {
    const h = await recordingHarness();
    h.files.failOnce('writeText', path, DISK_FULL);
    h.files.failOnce('writeText', path, DISK_FULL);
    h.capture.say('them', 'final', 'Can we see the security report?');
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    const shown = `${liveTexts.copyFailed}${DISK_FULL}.${liveTexts.copyKept}`;
    expect(h.controller.copyError).toBe(shown);
    // No new final: the copy is tried again all the same.
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    expect(h.controller.copyError).toBe(shown);
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    expect(h.controller.copyError).toBeUndefined();
    expect(copyLines(h.files)).toEqual(['Can we see the security report?']);
  });

  it('is removed once a call with nothing to save ends, and never stopped in the browser', async () => {
    const capture = new FakeCapture();
    capture.kind = 'browser';
    const h = liveHarness(new MemoryFiles(), capture);
    await h.controller.recover();
    expect(capture.stops).toBe(0);
    await recordingHarness(h);
    h.controller.update({ notes: 'draft' });
    await vi.advanceTimersByTimeAsync(UNSAVED_WRITE_DELAY_MS);
    expect(unsavedCopies(h.files)).toHaveLength(1);
    h.controller.update({ notes: '' });
    await h.controller.stop();
    expect(unsavedCopies(h.files)).toEqual([]);
  });
});

describe('a page whose web process ends during a recording', () => {
  /** The page ends: it hears nothing more, and its timers never run. */
  const pageEnds = (h: Harness): void => {
    h.capture.pageEnded();
    vi.clearAllTimers();
  };
  /** The page loads again while the program runs on, and takes up what it left. */
  const pageAfterEnd = async (h: Harness): Promise<Harness> => {
    h.capture.restarted = true;
    const again = liveHarness(h.files, h.capture);
    await again.controller.recover();
    return again;
  };

  type Step = { say: 'you' | 'them'; waitMs: number } | { notes: true; waitMs: number };
  const step: fc.Arbitrary<Step> = fc.oneof(
    fc.record({ say: fc.constantFrom<'you' | 'them'>('you', 'them'), waitMs: fc.integer({ min: 0, max: 4000 }) }),
    fc.record({ notes: fc.constant<true>(true), waitMs: fc.integer({ min: 0, max: 2500 }) }),
  );
  const seed = Number(process.env.NORVU_FC_SEED ?? Date.now() % 1_000_000);
  // Words no other line shares: a line of the user's like one of the other side's is an echo, never kept.
  const spoken = (n: number): string => `w${n}a w${n}b w${n}c.`;

  it('keeps every final heard before and while it was gone, and the notes typed a second before it', async () => {
    console.info(`fast-check seed ${seed} (replay with NORVU_FC_SEED)`);
    await fc.assert(
      fc.asyncProperty(
        fc.array(step, { minLength: 1, maxLength: 20 }),
        fc.nat(),
        fc.integer({ min: 0, max: 4 }),
        async (steps, endPick, heardWhileGone) => {
          vi.clearAllTimers();
          const h = await recordingHarness(liveHarness(new MemoryFiles(), new FakeCapture()));
          const endAfter = endPick % (steps.length + 1);
          const said: string[] = [];
          const typed: { at: number; notes: string }[] = [];
          for (const [i, next] of steps.slice(0, endAfter).entries()) {
            if ('say' in next) {
              said.push(spoken(i));
              h.capture.say(next.say, 'final', said[said.length - 1] ?? '');
            } else {
              typed.push({ at: Date.now(), notes: `notes ${i}` });
              h.controller.update({ notes: `notes ${i}` });
            }
            await vi.advanceTimersByTimeAsync(next.waitMs);
          }
          const endedAt = Date.now();
          pageEnds(h);
          for (let i = 0; i < heardWhileGone; i++) {
            said.push(spoken(100 + i));
            h.capture.say(i % 2 ? 'you' : 'them', 'final', said[said.length - 1] ?? '');
            await vi.advanceTimersByTimeAsync(700);
          }

          const again = await pageAfterEnd(h);
          // Notes typed a second or more before the end, or any typed after them.
          const safe = typed.findLastIndex((t) => endedAt - t.at >= 1000);
          const allowed = new Set(typed.slice(Math.max(0, safe)).map((t) => t.notes));
          if (safe < 0) allowed.add('');
          if (said.length === 0 && safe < 0 && again.controller.hasUnsavedCall === false) return;
          expect(again.controller.hasUnsavedCall).toBe(true);
          expect(again.controller.status).toEqual({
            kind: 'failed',
            message: liveTexts.saveFailed + liveTexts.recoveredAfterStop,
          });
          await again.controller.retrySave();
          const [saved, ...more] = savedCalls(h.files);
          expect(more).toEqual([]);
          const text = saved?.lines.map((line) => line.text).join(' ') ?? '';
          let from = 0;
          for (const line of said) {
            const at = text.indexOf(line, from);
            expect(at, `"${line}" in order in: ${text}`).toBeGreaterThanOrEqual(0);
            from = at + line.length;
          }
          expect(allowed).toContain(saved?.notes);
        },
      ),
      { seed, numRuns: 60 },
    );
  });

  it('writes the notes within a moment of each change, and finals a few seconds after', async () => {
    const h = await recordingHarness();
    const path = `${UNSAVED_DIR}/${T0}.json`;
    h.capture.say('them', 'final', 'Can we see the security report?');
    await vi.advanceTimersByTimeAsync(NOTES_WRITE_DELAY_MS);
    expect(h.files.files.has(path)).toBe(false);
    h.controller.update({ notes: 'send SOC 2' });
    await vi.advanceTimersByTimeAsync(NOTES_WRITE_DELAY_MS);
    expect(parseCallFile(h.files.files.get(path) ?? '').notes).toBe('send SOC 2');
    expect(NOTES_WRITE_DELAY_MS).toBeLessThan(UNSAVED_WRITE_DELAY_MS);
  });

  it('does not offer again a call saved just before it, whose finals the program still held', async () => {
    // The page ends right after call.json is written: neither the finals nor the copy were let go.
    const capture = new FakeCapture();
    capture.forgetHeardFinals = async () => undefined;
    const h = await recordingHarness(liveHarness(new MemoryFiles(), capture));
    h.capture.say('them', 'final', 'Can we see the security report?');
    const copy = `${UNSAVED_DIR}/${T0}.json`;
    h.files.failOnce('remove', copy, 'killed');
    await h.controller.stop();
    await settle();
    pageEnds(h);
    expect(h.capture.heard?.finals).toHaveLength(1);
    const again = await pageAfterEnd(h);
    expect(again.controller.hasUnsavedCall).toBe(false);
    expect(savedCalls(h.files)).toHaveLength(1);
    expect(unsavedCopies(h.files)).toEqual([]);
  });

  it('after the program closed says so, not that the window stopped', async () => {
    const h = await recordingHarness();
    h.controller.update({ notes: 'send SOC 2' });
    await vi.advanceTimersByTimeAsync(NOTES_WRITE_DELAY_MS);
    pageEnds(h);
    const restarted = liveHarness(h.files);
    await restarted.controller.recover();
    expect(restarted.controller.status).toEqual({
      kind: 'failed',
      message: liveTexts.saveFailed + liveTexts.recovered,
    });
  });
});

describe('briefs and the pack of a recording', () => {
  it('applies a brief and keeps answering from the pack the recording started with', async () => {
    const h = liveHarness();
    h.files.files.set('knowledge/Sales/product.md', 'Sales pack');
    h.files.files.set('knowledge/Support/product.md', 'Support pack');
    h.files.files.set(
      'briefs.json',
      JSON.stringify([
        {
          name: 'Escalation',
          intent: 'Calm an angry customer.',
          persona: 'Customer success',
          pack: 'Support',
          template: '1:1',
        },
      ]),
    );
    await recordingHarness(h);
    h.controller.applyBrief('Escalation');
    expect([h.controller.brief, h.controller.personaName, h.controller.templateName]).toEqual([
      'Calm an angry customer.',
      'Customer success',
      '1:1',
    ]);
    expect(h.knowledge.packName).toBe('Support');
    h.capture.say('them', 'final', 'How does the pilot work for us?');
    await vi.advanceTimersByTimeAsync(300);
    await until(() => h.controller.suggestion.kind === 'showing' && h.controller.suggestion.done);
    expect(h.controller.pack.name).toBe('Sales');
    h.controller.applyBrief('Nobody knows this one');
    expect(h.controller.brief).toBe('Calm an angry customer.');
  });
});
