// The side panel's state built from the main page's stores, and the panel's commands applied to them.
// Both run in the main page: the serving side sends the snapshot to the panel window, the preview's
// local model renders it straight away.
import type { Adapter } from '../../foundation/adapterTypes';
import type { PrefsStore } from '../../foundation/prefs';
import type { BusyState, ObservableStore } from '../../foundation/store';
import type { WindowPrefs } from '../../foundation/windowPrefs';
import type { ChatMessage } from '../../library/chat';
import type { KnowledgeStore } from '../../library/knowledge';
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
}

/** The lines' part of a snapshot on its way to the panel window. */
export interface SentLinesPart {
  lines: PanelLine[];
  linesFrom: number;
  lineCount: number;
}

/**
 * What the panel window was last sent of the lines, so that the next snapshot carries only the lines
 * from the first one that changed: the transcript replaces a line object whenever the line changes,
 * and the objects last sent are kept in place, so a snapshot late in a long call copies its changed
 * tail alone. A new transcript, or a hello from the panel, sends them all again.
 */
export class SentLines {
  private transcript: object | undefined;
  private readonly sent: TranscriptLine[] = [];

  forget(): void {
    this.transcript = undefined;
    this.sent.length = 0;
  }

  next(lines: readonly TranscriptLine[], transcript: object): SentLinesPart {
    let from = 0;
    if (transcript === this.transcript) {
      const same = Math.min(this.sent.length, lines.length);
      while (from < same && this.sent[from] === lines[from]) from++;
    }
    this.transcript = transcript;
    this.sent.length = from;
    const tail: PanelLine[] = [];
    for (let index = from; index < lines.length; index++) {
      const line = lines[index] as TranscriptLine;
      this.sent.push(line);
      tail.push(panelLine(line));
    }
    return { lines: tail, linesFrom: from, lineCount: lines.length };
  }
}

/** The part of a transcript line the panel shows. */
export const panelLine = ({ id, speaker, finalText, volatileText, isQuestion }: TranscriptLine): PanelLine => ({
  id,
  speaker,
  finalText,
  volatileText,
  isQuestion,
});

/** The whole snapshot, every line copied (the browser preview's panel). */
export function makePanelSnapshot(sources: PanelSources): PanelSnapshot {
  return panelSnapshotWith(sources, sources.live.transcript.lines.map(panelLine));
}

/** The snapshot for the panel window: its lines from the first one that changed since the last. */
export function makeSentPanelSnapshot(sources: PanelSources, sent: SentLines): SentPanelSnapshot {
  const { lines, linesFrom, lineCount } = sent.next(sources.live.transcript.lines, sources.live.transcript);
  return { ...panelSnapshotWith(sources, lines), linesFrom, lineCount };
}

function panelSnapshotWith(sources: PanelSources, lines: PanelLine[]): PanelSnapshot {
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
    lines,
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
