// The main page's one interview copilot: built at load over the page's model road and the native
// capture and test commands; its roads from the global shortcuts and the persona choice.
import { adapter } from '../foundation/adapter';
import type { Adapter } from '../foundation/adapterTypes';
import { newId } from '../foundation/ids';
import { exposeHandle } from '../foundation/pageHandles';
import { prefsStore } from '../foundation/prefs';
import { exposePreviewHandle } from '../foundation/previewHooks';
import { windowPrefs } from '../foundation/windowPrefs';
import { makeAiClient } from '../model/makeAiClient';
import type { CopilotOptions, TrayShot } from './copilotTypes';
import { InterviewCopilot } from './interviewCopilot';
import { makeInterviewModelStream } from './interviewModelStream';

/** The persona whose choice turns interview mode on. */
export const INTERVIEW_PERSONA = 'Interview candidate';

/** The copilot's `stream` option: the signed-in user's model client, falling back to the main model. */
export const interviewModelStream = makeInterviewModelStream({
  makeClient: makeAiClient,
  mainModel: () => prefsStore.prefs.model,
});

/** What the page's copilot reads of the live call and the interview profile. */
export type CopilotSources = Pick<CopilotOptions, 'profile' | 'transcript' | 'persona'>;

/** Screenshots as the tray keeps them: each capture with an id of its own. */
export function captureFunctions(commands: Pick<Adapter, 'captureScreen'>): {
  captureWindow: () => Promise<TrayShot>;
  captureDisplay: () => Promise<TrayShot>;
} {
  return {
    captureWindow: async () => ({ ...(await commands.captureScreen('window')), id: newId() }),
    captureDisplay: async () => ({ ...(await commands.captureScreen('display')), id: newId() }),
  };
}

/** The main page's copilot, reachable as window.norvu.interview. */
export function makePageCopilot(sources: CopilotSources): InterviewCopilot {
  const copilot = new InterviewCopilot({
    ...sources,
    talkModel: () => windowPrefs.prefs.talkModel,
    codeModel: () => windowPrefs.prefs.codeModel,
    fallbackModel: () => prefsStore.prefs.model,
    stream: interviewModelStream,
    runTests: (source, language) => adapter.runInterviewTests(source, language),
  });
  Object.assign(copilot, captureFunctions(adapter));
  copilot.setUseScreen(windowPrefs.prefs.popupUsesScreen);
  exposeHandle('interview', copilot);
  exposePreviewHandle('interview', copilot);
  return copilot;
}

/** The tab the solve shortcut solves in: the selected code tab, else the first code tab. */
export function solveTarget(copilot: InterviewCopilot): string | undefined {
  const selected = copilot.selected;
  if (selected?.setup.kind === 'code') return selected.setup.id;
  return copilot.tabs.find((tab) => tab.setup.kind === 'code')?.setup.id;
}

export interface PersonaChoiceDeps {
  live: { selectPersona(name: string | undefined): void; readonly isListening: boolean };
  copilot: Pick<InterviewCopilot, 'setActive'>;
  showInterview(): Promise<void>;
}

/**
 * Chooses the live call's persona by name (none clears it); "Interview candidate" turns interview
 * mode on, and during a recording opens the interview window; any other choice turns it off.
 */
export function selectPersonaByName(deps: PersonaChoiceDeps, name: string | undefined): void {
  deps.live.selectPersona(name);
  const on = name === INTERVIEW_PERSONA;
  deps.copilot.setActive(on);
  if (on && deps.live.isListening) void deps.showInterview().catch(() => undefined);
}

/** The copilot's roads from the global shortcuts and the persona choices of the panel and the windows. */
export function pageInterviewActions(
  copilot: InterviewCopilot,
  personas: Omit<PersonaChoiceDeps, 'copilot'>,
  /** The interview start-up: the stores loaded, the windows served, the recording followed. */
  start: () => Promise<void> = async () => undefined,
) {
  return {
    start,
    turnOn: () => copilot.setActive(true),
    addScreen: () => void copilot.addScreen(),
    solve: () => {
      const id = solveTarget(copilot);
      if (id !== undefined) void copilot.solve(id);
    },
    cycleLength: () => copilot.cycleLength(),
    redo: () => copilot.redo(),
    selectPersonaByName: (name: string | undefined) => selectPersonaByName({ ...personas, copilot }, name),
  };
}
