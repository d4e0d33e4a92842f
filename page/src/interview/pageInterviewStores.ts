// The main page's interview stores over the adapter and the preferences, each reachable as a page
// handle for the end-to-end tests.
import { adapter } from '../foundation/adapter';
import { exposeHandle } from '../foundation/pageHandles';
import { windowPrefs } from '../foundation/windowPrefs';
import { newId } from '../foundation/ids';
import type { ContextFile } from './copilotTypes';
import { InterviewMeetingsStore } from './interviewMeetings';
import { InterviewProfileStore } from './interviewProfileStore';
import { interviewModelStream } from './pageCopilot';
import { RepoCollector } from './repoCollector';
import { SessionSaver, type SessionCollector, type SessionCopilot } from './sessionSaver';

/** What the saver reads of the live call: a recording, or a finished call not saved yet. */
export interface LiveCallState {
  readonly isStarting: boolean;
  readonly isListening: boolean;
  readonly isSavingCall: boolean;
  readonly hasUnsavedCall: boolean;
}

/** Nothing collected: the saver's collector until the repository collector is wired in. */
const noCollector: SessionCollector = {
  approved: { files: [] },
  approvedShots: [],
  reset: () => undefined,
  restore: () => undefined,
};

/** The saver of each saved call's interview work (window.norvu.sessions). */
export function makeSessionSaver(parts: {
  copilot: SessionCopilot;
  live: LiveCallState;
  collector?: SessionCollector;
}): SessionSaver {
  const { live } = parts;
  const saver = new SessionSaver({
    // Not through the page's write hold: the saver holds itself for an account switch (its running
    // write ends first, later ones wait) and writes only into a call whose "call.json" is there. A
    // write split by the page's hold would never end, and the switch would wait for it forever.
    files: adapter,
    copilot: parts.copilot,
    collector: parts.collector ?? noCollector,
    keepScreenshots: () => windowPrefs.prefs.keepScreenshots,
    callInProgress: () => live.isStarting || live.isListening || live.isSavingCall || live.hasUnsavedCall,
  });
  exposeHandle('sessions', saver);
  return saver;
}

/** The interview profile and the marked meetings, loaded by the interview start-up (window.norvu.interviewProfile, interviewMeetings). */
export function makeInterviewProfileStores(): { profile: InterviewProfileStore; meetings: InterviewMeetingsStore } {
  // Not through the page's write hold either: both stores stop taking edits for an account switch
  // and wait for their own saves, which a held write would never let end.
  const profile = new InterviewProfileStore(adapter);
  const meetings = new InterviewMeetingsStore(adapter);
  exposeHandle('interviewProfile', profile);
  exposeHandle('interviewMeetings', meetings);
  return { profile, meetings };
}

/** The repository collector over the capture command and the code model (window.norvu.collector). */
export function makeRepoCollector(parts: {
  copilot: { setRepoContext(files: readonly ContextFile[]): void };
  live: Pick<LiveCallState, 'isListening'>;
}): RepoCollector {
  const collector = new RepoCollector({
    callActive: () => parts.live.isListening,
    keepScreenshots: () => windowPrefs.prefs.keepScreenshots,
    model: () => windowPrefs.prefs.codeModel,
    capture: async (pid) => ({ ...(await adapter.captureScreen('window', pid)), id: newId() }),
    stream: interviewModelStream,
    onAdd: (files) => parts.copilot.setRepoContext(files),
  });
  exposeHandle('collector', collector);
  return collector;
}
