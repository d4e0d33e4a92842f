// The call on record kept safe until the library holds it: a recovery copy written a few seconds after each
// change (the user told while it cannot be), the save retried until the file holds the notes as they are
// now, and at the start a copy an earlier page left unsaved taken up again, unless the library holds it.
// When the page's web process ended while the program recorded on, the finals the program kept for the
// recording replace the copy's lines, so that none heard before or during the end is lost.
import { errorText } from '../foundation/errorText';
import type { HeardFinals } from '../foundation/records';
import type { TakenDrafts } from '../library/calendar';
import { type CallLine, type CallRecord, callIdFor, cloneCall, isSafeCallId, newCall } from '../library/record';
import { TranscriptModel, foldTranscriptEvent } from '../text/transcriptModel';
import { callTitle } from './callTitle';
import { LiveHelpers } from './liveHelpers';
import type { LiveCallDeps } from './liveCallState';
import {
  type FoundCall,
  NOTES_WRITE_DELAY_MS,
  UNSAVED_WRITE_DELAY_MS,
  UnsavedCalls,
  unsavedPath,
  unsavedStart,
  withTaken,
} from './unsavedCalls';

export const savingTexts = {
  saveFailed: 'Could not save the call. Retry save before starting another recording. ',
  recovered: 'It was still unsaved when norvu last closed.',
  recoveredAfterStop: 'It was still unsaved when the norvu window stopped.',
  copyFailed: "Couldn't write this call's recovery copy: ",
  copyKept: ' The call is kept in memory until it can be written; norvu keeps trying.',
} as const;

export abstract class LiveCallSaving extends LiveHelpers {
  /** Reading back a call left unsaved by an earlier page; a start waits for it. */
  recovering: Promise<void> | undefined;
  private readonly unsaved: UnsavedCalls;
  /** The recovery copy of the call on record or waiting to be saved. */
  private unsavedFile: string | undefined;
  /** The id the pending call was built with; the library keeps its folder for later writes. */
  private pendingRequestedId: string | undefined;
  /**
   * Set while the pending call is a copy an earlier page left, not yet given to the library: it has no
   * folder of its own yet, and a saved call that shares its id is another call, to be listed as ever.
   */
  private withoutFolder = false;
  /** The coming write of the recovery copy, which every change until then joins, and when it is due. */
  private copyTimer: ReturnType<typeof setTimeout> | undefined;
  /**
   * The drafts this call took that the drafts files may still hold. The recovery copy names them, so that
   * whatever ends the page, the text is kept by the copy or by the drafts, never by both.
   */
  protected taken: TakenDrafts | undefined;
  private copyDueAt = Infinity;
  /**
   * The finals the program kept of a recording this page did not see to its end (its web process ended),
   * until the call they belong to is taken up or found saved.
   */
  private heard: HeardFinals | undefined;

  constructor(deps: LiveCallDeps) {
    super(deps);
    this.unsaved = new UnsavedCalls(deps.adapter);
  }

  override get pendingCallID(): string | undefined {
    return this.withoutFolder ? undefined : super.pendingCallID;
  }

  get callTitle(): string {
    return callTitle({
      event: this.event,
      brief: this.brief,
      startedAt: new Date(this.startedAt ?? this.deps.now()),
      app: this.app,
    });
  }

  /**
   * Run once when the page loads: a call an earlier page left unsaved becomes the unsaved call, and
   * inside the program a recording that page left running is stopped, so the microphone is never
   * kept open unseen.
   */
  recover(): Promise<void> {
    this.recovering ??= (async () => {
      const { adapter } = this.deps;
      if (adapter.kind === 'desktop') await adapter.stopCapture().catch(() => undefined);
      // Read once the capture has stopped: no final comes after these.
      const heard = await adapter.heardFinals?.().catch(() => undefined);
      if (heard && heard.finals.length > 0) this.heard = heard;
      await this.takeUnsavedCall();
    })();
    return this.recovering;
  }

  /** Saves the pending call; answers the save in progress when one runs. */
  retrySave(): Promise<void> {
    if (this.savingCall) return this.savingCall;
    if (!this.pendingCall) return Promise.resolve();
    const run = Promise.resolve()
      .then(() => this.saveUntilCurrent())
      .finally(() => {
        this.savingCall = undefined;
        this.notify();
      });
    this.savingCall = run;
    this.notify();
    return run;
  }

  /** The call record as it would be saved now; none for a call with nothing said and no notes. */
  makeRecord(endedAt: number): CallRecord | undefined {
    const lines = this.transcript.lines
      .filter((line) => line.finalText !== '')
      .map((line) => ({ speaker: line.speaker, text: line.finalText, at: new Date(line.startedAt) }));
    if (lines.length === 0 && this.notes.trim() === '') return undefined;
    return newCall({
      title: this.callTitle,
      startedAt: new Date(this.startedAt ?? endedAt),
      endedAt: new Date(endedAt),
      app: this.app,
      event: this.event,
      brief: this.brief,
      persona: this.personaName,
      pack: this.packName,
      lines,
      suggestions: this.shown,
      notes: this.notes,
      template: this.templateName,
    });
  }

  /** The recording has begun: its recovery copy is written from now on. */
  protected startCopy(now: number): void {
    this.unsavedFile = unsavedPath(now);
  }

  /**
   * Asks for the recovery copy to be written `delayMs` from now, unless a write is due by then already. The
   * program keeps the finals for a page that ends, so they wait a few seconds; what the user types is kept
   * only here, and waits far less.
   */
  protected scheduleCopy(delayMs = UNSAVED_WRITE_DELAY_MS): void {
    if (!this.unsavedFile) return;
    const dueAt = this.deps.now() + delayMs;
    if (this.copyTimer !== undefined && this.copyDueAt <= dueAt) return;
    this.cancelCopy();
    this.copyDueAt = dueAt;
    this.copyTimer = setTimeout(() => {
      this.copyTimer = undefined;
      this.copyDueAt = Infinity;
      void this.writeCopy();
    }, delayMs);
  }

  /** The user's own text changed: the copy is written soon. */
  protected scheduleNotesCopy(): void {
    this.scheduleCopy(NOTES_WRITE_DELAY_MS);
  }

  protected cancelCopy(): void {
    if (this.copyTimer !== undefined) clearTimeout(this.copyTimer);
    this.copyTimer = undefined;
    this.copyDueAt = Infinity;
  }

  /** What the recovery copy holds now: the call as recorded so far, or the call waiting to be saved. */
  private copyRecord(): CallRecord | undefined {
    if (this.isListening) return this.makeRecord(this.deps.now());
    return this.pendingCall && { ...this.pendingCall, notes: this.notes };
  }

  /**
   * Writes the recovery copy now. While it cannot be written the user is told so and it is tried again
   * a few seconds later, with the call as it stands then.
   */
  protected async writeCopy(record = this.copyRecord()): Promise<void> {
    const file = this.unsavedFile;
    if (!file || !record) return;
    const taken = this.taken;
    try {
      await this.unsaved.write(file, withTaken(record, taken));
      // The copy on disk holds the taken drafts now: the drafts let go of them.
      if (taken && this.taken === taken) void this.settleTaken(taken);
      if (this.copyError === undefined || this.unsavedFile !== file) return;
      this.copyError = undefined;
    } catch (error) {
      // Saved or dropped meanwhile: there is no copy left to keep.
      if (this.unsavedFile !== file) return;
      this.copyError = `${savingTexts.copyFailed}${errorText(error)}.${savingTexts.copyKept}`;
      this.scheduleCopy();
    }
    this.notify();
  }

  /** The recording ended as this call: it is saved, and kept waiting to be saved while it cannot be. */
  protected saveRecorded(record: CallRecord): Promise<void> {
    this.pendingCall = cloneCall(record);
    this.pendingRequestedId = record.id;
    return this.retrySave();
  }

  /** The recording ended without being a call: its recovery copy goes. */
  protected async dropCopy(): Promise<void> {
    const file = this.unsavedFile;
    this.unsavedFile = undefined;
    this.copyError = undefined;
    if (file) await this.unsaved.remove(file).catch(() => undefined);
  }

  /** What the user gave the recording goes with it once it is saved. */
  protected abstract forgetMeeting(): void;

  // The user may type notes during a write: the call counts as saved only once the file holds the
  // notes as they are now.
  private async saveUntilCurrent(): Promise<void> {
    let saved: CallRecord | undefined;
    try {
      for (;;) {
        const pending = this.pendingCall;
        if (!pending) return;
        const notes = this.notes;
        const copy: CallRecord = { ...cloneCall(pending), notes };
        this.pendingCall = copy;
        // The copy on disk is what is about to be saved, so a crash between the two can tell them apart
        // from another call.
        await this.writeCopy({ ...copy, id: this.pendingRequestedId ?? copy.id });
        this.withoutFolder = false;
        // Asked for by the id it was built with, the library answers with the same folder every time.
        saved = await this.deps.library.write({ ...copy, id: this.pendingRequestedId ?? copy.id });
        this.pendingCall = { ...copy, id: saved.id };
        if (this.notes === notes) break;
      }
    } catch (error) {
      this.status = { kind: 'failed', message: savingTexts.saveFailed + errorText(error) };
      void this.writeCopy();
      return;
    }
    this.callSaved(saved);
  }

  /**
   * Removes the taken drafts from their files (unless changed since); true once that is on disk. A failure
   * leaves them named in the copy, to be tried again.
   */
  protected settleTaken(taken: TakenDrafts): Promise<boolean> {
    const drafts = this.drafts;
    if (!drafts) return Promise.resolve(false);
    return drafts.settle(taken).then(
      () => {
        if (this.taken === taken) this.taken = undefined;
        return true;
      },
      () => false,
    );
  }

  /** The copy goes once the drafts it named have let go; else it stays for the next start to finish. */
  private async releaseCopy(file: string, taken: TakenDrafts | undefined): Promise<void> {
    if (taken && !(await this.settleTaken(taken))) return;
    await this.unsaved.remove(file);
  }

  private callSaved(saved: CallRecord): void {
    this.pendingCall = undefined;
    this.pendingRequestedId = undefined;
    this.deps.library.publish(saved);
    this.lastSavedCall = saved;
    this.status = { kind: 'idle' };
    this.onCallSaved?.(saved);
    this.forgetMeeting();
    const file = this.unsavedFile;
    const taken = this.taken;
    this.taken = undefined;
    this.unsavedFile = undefined;
    this.cancelCopy();
    this.copyError = undefined;
    // Asked for at once, ahead of any later recording's start: the program lets this call's finals go before
    // its copy is removed, so a page that ends in between finds the copy, saved, and takes neither up again.
    const forgotten = this.deps.adapter.forgetHeardFinals?.().catch(() => undefined);
    if (file) {
      // Only once the copy is gone can another left-over call be offered without offering this one again.
      void Promise.resolve(forgotten)
        .then(() => this.releaseCopy(file, taken))
        .then(
          () => this.takeUnsavedCall(),
          () => undefined,
        );
    }
  }

  private async takeUnsavedCall(): Promise<void> {
    const found = await this.unsavedNotSaved();
    if (this.pendingCall || this.isListening || this.isStarting || this.finishing) return;
    // Copies are taken oldest first, and any copy named after the start of the recording the program kept
    // finals of is that recording's; without one, the page ended before it wrote any.
    const heard = this.heard;
    let chosen = found;
    if (heard && found && unsavedStart(found.path) >= heard.startedAt) {
      chosen = { ...found, record: { ...found.record, lines: heardLines(heard) } };
      this.heard = undefined;
    } else if (heard && !found) {
      chosen = { path: unsavedPath(heard.startedAt), record: callFromHeard(heard) };
      this.heard = undefined;
    }
    if (!chosen) return;
    const { path, taken } = chosen;
    // A copy whose id names no folder of its own is saved under a fresh one made from its start and title.
    const record = isSafeCallId(chosen.record.id)
      ? chosen.record
      : { ...chosen.record, id: callIdFor(chosen.record.title, chosen.record.startedAt) };
    this.pendingCall = record;
    this.pendingRequestedId = record.id;
    this.taken = taken;
    if (taken) void this.settleTaken(taken);
    this.withoutFolder = true;
    this.unsavedFile = path;
    this.notes = record.notes;
    this.brief = record.brief;
    this.event = record.event;
    this.app = record.app;
    this.templateName = record.template;
    const why = this.deps.adapter.restarted ? savingTexts.recoveredAfterStop : savingTexts.recovered;
    this.status = { kind: 'failed', message: savingTexts.saveFailed + why };
    this.notify();
    if (taken !== found) void this.writeCopy({ ...record, notes: this.notes });
  }

  /** Whether a call of the library holds all the copy holds (see `UnsavedCalls.isSavedAs`). */
  private async isSaved(copy: CallRecord): Promise<boolean> {
    const { library } = this.deps;
    for (const head of library.calls) {
      if (!UnsavedCalls.sameStart(copy, head)) continue;
      const saved = await library.record(head.id);
      if (saved && UnsavedCalls.isSavedAs(copy, saved)) return true;
    }
    return false;
  }

  /**
   * A crash while a save was repeated for notes typed during it leaves the call saved with the notes as they
   * were, and the copy with more: the saved call takes the copy's notes, rather than the copy being saved as
   * a second call. True once the library holds them.
   */
  private async savedBefore(copy: CallRecord): Promise<boolean> {
    const { library } = this.deps;
    for (const head of library.calls) {
      if (!UnsavedCalls.sameStart(copy, head)) continue;
      const saved = await library.record(head.id);
      if (
        !saved ||
        !copy.notes.includes(saved.notes) ||
        !UnsavedCalls.isSavedAs({ ...copy, notes: saved.notes }, saved)
      ) {
        continue;
      }
      return library.update(head.id, (current) => ({ ...current, notes: copy.notes }));
    }
    return false;
  }

  /**
   * The oldest copy whose call is not in the library. A crash right after a save leaves a copy of a
   * call that is saved: that copy is deleted, not offered, so the call is never saved twice. Any other
   * copy may be the only record of a call, and is kept until it is saved.
   */
  private async unsavedNotSaved(): Promise<FoundCall | undefined> {
    const kept = new Set<string>();
    let reloaded = false;
    for (;;) {
      const found = await this.unsaved.oldest(kept);
      if (!found) return undefined;
      if (!reloaded) {
        await this.deps.library.reload().catch(() => undefined);
        reloaded = true;
      }
      if (!(await this.isSaved(found.record)) && !(await this.savedBefore(found.record))) return found;
      // The recording the program kept finals of was saved: they are nothing to take up.
      if (this.heard && unsavedStart(found.path) >= this.heard.startedAt) this.heard = undefined;
      kept.add(found.path);
      // Saved before the drafts it took let go of them: they go now, then the copy.
      if (found.taken && !(await this.settleTaken(found.taken))) continue;
      await this.unsaved.remove(found.path).catch(() => undefined);
    }
  }
}

/** The finals the program heard, folded into lines as the live transcript folds them. */
function heardLines(heard: HeardFinals): CallLine[] {
  const model = new TranscriptModel();
  for (const { speaker, text, at } of heard.finals) foldTranscriptEvent(model, { speaker, kind: 'final', text }, at);
  return model.lines
    .filter((line) => line.finalText !== '')
    .map((line) => ({ speaker: line.speaker, text: line.finalText, at: new Date(line.startedAt) }));
}

/** A call made of the program's finals alone. */
function callFromHeard(heard: HeardFinals): CallRecord {
  const startedAt = new Date(heard.startedAt);
  const last = heard.finals[heard.finals.length - 1];
  return newCall({
    title: callTitle({ event: undefined, brief: '', startedAt, app: undefined }),
    startedAt,
    endedAt: new Date(last ? last.at : heard.startedAt),
    lines: heardLines(heard),
    suggestions: [],
    notes: '',
  });
}
