// The side panel's state built from the main page's stores, and the panel's commands applied to them.
// Both run in the main page: the serving side sends the snapshot to the panel window, the preview's
// local model renders it straight away.
import type { Adapter } from '../../foundation/adapterTypes';
import type { PrefsStore } from '../../foundation/prefs';
import type { BusyState, ObservableStore } from '../../foundation/store';
import type { WindowPrefs } from '../../foundation/windowPrefs';
import type { ChatMessage } from '../../library/chatThread';
import type { KnowledgeStore } from '../../library/knowledgeStore';
import type { TranscriptLine } from '../../text/transcriptModel';
import type { LiveCallController } from '../liveCallController';
import { nudgeText } from '../nudges';
import type { PanelCommand, PanelLine, PanelSnapshot, SentPanelSnapshot } from './panelState';

/**
 * The panel's meeting and what the main window knows of it: its title, its chat, the saved call and
 * the calendar's next event. The main window fills it from its navigation; until it does, a plain
 * one (`liveOnlyMeeting`) stands in.
 */
export interface PanelMeeting {
  /** The panel meeting's title ("norvu" is the panel's own when nothing is recorded). */
  title(): string;
  chat(): { messages: readonly ChatMessage[]; streaming: boolean; starters: readonly string[] };
  /** The call saved last, while the library has it, and why its notes failed when they did. */
  saved(): { id: string; title: string; writing: boolean; failure?: string } | undefined;
  next(): { title: string; start: number; end: number } | undefined;
  /** The title of a cited call, or its id when unknown. */
  callTitle(id: string): string;
  /** Starts recording a live note the way the main window does. */
  start(): void;
  openMeeting(): void;
  openCall(id: string): void;
  openNext(): void;
  chatSend(text: string): void;
  chatClear(): void;
  chatStop(): void;
  /** Chooses the persona the way the main window does; without it the controller's own choice. */
  selectPersona?(name: string | undefined): void;
}

export interface PanelSources {
  live: LiveCallController;
  meeting: PanelMeeting;
  prefs: Pick<PrefsStore, 'prefs' | 'set'>;
  windowPrefs: Pick<WindowPrefs, 'prefs'>;
  knowledge: Pick<KnowledgeStore, 'briefs' | 'personas' | 'prompts'>;
  busy: Pick<BusyState, 'active'>;
  windows: Pick<Adapter, 'setPanelPinned'>;
  /** Every store the snapshot reads, for the serving side to watch. */
  stores: Pick<ObservableStore, 'subscribe'>[];
  /** Copies of the lines kept from one snapshot to the next. */
  lines?: PanelLineCopies;
}

/**
 * The lines' part of successive snapshots. The transcript replaces a line object whenever the line
 * changes, so a line it did not replace keeps its copy: a snapshot late in a long call makes new
 * copies of the changed lines alone.
 */
export class PanelLineCopies {
  private readonly copies = new WeakMap<TranscriptLine, PanelLine>();

  of(lines: readonly TranscriptLine[]): PanelLine[] {
    return lines.map((line) => {
      let copy = this.copies.get(line);
      if (!copy) {
        copy = panelLine(line);
        this.copies.set(line, copy);
      }
      return copy;
    });
  }
}

/**
 * What the panel window was last sent of the lines, so that the next snapshot carries only the lines
 * from the first one that changed (lines kept by `PanelLineCopies` compare as the same object).
 * A new transcript, or a hello from the panel, sends them all again.
 */
export class SentLines {
  private transcript: object | undefined;
  private lines: readonly PanelLine[] = [];

  forget(): void {
    this.transcript = undefined;
    this.lines = [];
  }

  next(snapshot: PanelSnapshot, transcript: object): SentPanelSnapshot {
    let from = 0;
    if (transcript === this.transcript) {
      const same = Math.min(this.lines.length, snapshot.lines.length);
      while (from < same && this.lines[from] === snapshot.lines[from]) from++;
    }
    this.transcript = transcript;
    this.lines = snapshot.lines;
    return { ...snapshot, lines: snapshot.lines.slice(from), linesFrom: from, lineCount: snapshot.lines.length };
  }
}

const panelLine = ({ id, speaker, finalText, volatileText, isQuestion }: TranscriptLine): PanelLine => ({
  id,
  speaker,
  finalText,
  volatileText,
  isQuestion,
});

export function makePanelSnapshot(sources: PanelSources): PanelSnapshot {
  const { live, meeting, prefs, windowPrefs, knowledge } = sources;
  const recording = live.isListening || live.isStarting;
  const status = live.status;
  const chat = meeting.chat();
  const citedTitles: Record<string, string> = {};
  for (const message of chat.messages) {
    for (const id of message.citations) citedTitles[id] ??= meeting.callTitle(id);
  }
  const snapshot: PanelSnapshot = {
    recording,
    starting: live.isStarting,
    unsavedCall: live.hasUnsavedCall,
    savingCall: live.isSavingCall,
    status: {
      kind: status.kind,
      ...(status.kind === 'listening' && { since: status.since }),
      ...(status.kind === 'preparing' && { step: status.step }),
      ...(status.kind === 'failed' && { message: status.message }),
    },
    title: recording || live.hasUnsavedCall ? meeting.title() : 'norvu',
    suggestion: structuredClone(live.suggestion) as PanelSnapshot['suggestion'],
    shownCount: live.shown.length,
    lines: sources.lines?.of(live.transcript.lines) ?? live.transcript.lines.map(panelLine),
    heardThem: live.heardThem,
    liveNotes: live.liveNotes,
    notes: live.notes,
    brief: live.brief,
    briefs: knowledge.briefs.map((brief) => brief.name),
    personas: knowledge.personas.map((persona) => persona.name),
    prompts: knowledge.prompts.map(({ title, text }) => ({ title, text })),
    chat: {
      messages: chat.messages.map((message) => ({ ...message, citations: [...message.citations] })),
      streaming: chat.streaming,
      starters: [...chat.starters],
    },
    liveAssistant: prefs.prefs.liveAssistant,
    autoListen: prefs.prefs.autoListen,
    pinned: prefs.prefs.panelPinned,
    opacity: prefs.prefs.panelOpacity,
    clickThrough: windowPrefs.prefs.clickThrough,
    keepTextSolid: windowPrefs.prefs.keepTextSolid,
    panelBackground: windowPrefs.prefs.panelBackground,
    citedTitles,
  };
  if (live.historyIndex !== undefined) snapshot.historyIndex = live.historyIndex;
  if (live.themName !== undefined) snapshot.themName = live.themName;
  if (live.warning !== undefined) snapshot.warning = live.warning;
  if (live.copyError !== undefined) snapshot.copyError = live.copyError;
  if (live.liveNotesUpdatedAt !== undefined) snapshot.liveNotesUpdatedAt = live.liveNotesUpdatedAt;
  if (live.personaName !== undefined) snapshot.personaName = live.personaName;
  const saved = meeting.saved();
  if (saved) snapshot.saved = saved;
  const next = meeting.next();
  if (next) snapshot.next = next;
  if (live.nudge) snapshot.nudge = { kind: live.nudge.kind, message: nudgeText(live.nudge) };
  return snapshot;
}

/** Applies one command of the panel; nothing happens while the page is busy (quitting or updating). */
export function handlePanelCommand(sources: PanelSources, command: PanelCommand): void {
  if (sources.busy.active) return;
  const { live, meeting } = sources;
  switch (command.kind) {
    case 'retrySave':
      void live.retrySave();
      return;
    case 'start':
      meeting.start();
      return;
    case 'stop':
      void live.stop();
      return;
    case 'suggestNow':
      void live.suggestNow();
      return;
    case 'ask':
      void live.ask(command.title, command.text);
      return;
    case 'refine':
      void live.refine(command.refinement);
      return;
    case 'dismiss':
      live.dismissSuggestion();
      return;
    case 'browse':
      live.browseHistory(command.step);
      return;
    case 'bookmark':
      live.bookmark();
      return;
    case 'setNotes':
      live.update({ notes: command.text });
      return;
    case 'setBrief':
      live.update({ brief: command.text });
      return;
    case 'applyBrief':
      live.applyBrief(command.name);
      return;
    case 'selectPersona':
      if (meeting.selectPersona) meeting.selectPersona(command.name);
      else live.selectPersona(command.name);
      return;
    case 'chatSend':
      meeting.chatSend(command.text);
      return;
    case 'chatClear':
      meeting.chatClear();
      return;
    case 'chatStop':
      meeting.chatStop();
      return;
    case 'openMeeting':
      meeting.openMeeting();
      return;
    case 'openCall':
      meeting.openCall(command.id);
      return;
    case 'openNext':
      meeting.openNext();
      return;
    case 'dismissNudge':
      live.dismissNudge();
      return;
    case 'answerNudge':
      void live.answerNudge();
      return;
    case 'setAssistant':
      sources.prefs.set('liveAssistant', command.on);
      return;
    case 'setPinned':
      sources.prefs.set('panelPinned', command.pinned);
      void sources.windows.setPanelPinned(command.pinned).catch(() => undefined);
      return;
  }
}
