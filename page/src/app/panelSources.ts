// The side panel's view of the main window: its meeting (the live one while a call is on record, else
// the call saved last), that meeting's chat, and the roads to open pages in the main window.
import type { Adapter } from '../foundation/adapterTypes';
import type { PrefsStore } from '../foundation/prefs';
import { ObservableStore, type BusyState } from '../foundation/store';
import type { WindowPrefs } from '../foundation/windowPrefs';
import type { CallLibrary } from '../library/calls';
import type { KnowledgeStore } from '../library/knowledge';
import { chatStarters } from '../library/chat';
import type { LiveCallController } from '../live/liveCallController';
import type { PanelMeeting, PanelSources } from '../live/panel/panelSnapshot';
import type { Meeting, Navigator } from './navigator';
import type { Calendar, ChatThread, InterviewShortcutActions } from './ports';

export interface PanelSourceDeps {
  live: LiveCallController;
  navigation: Navigator;
  library: Pick<CallLibrary, 'call' | 'summarizing' | 'errors' | 'subscribe'>;
  calendar: Calendar;
  knowledge: Pick<KnowledgeStore, 'briefs' | 'personas' | 'prompts' | 'subscribe'>;
  prefs: PrefsStore;
  windowPrefs: WindowPrefs;
  busy: Pick<BusyState, 'active'>;
  windows: Pick<Adapter, 'setPanelPinned'>;
  interview: Pick<InterviewShortcutActions, 'selectPersonaByName'>;
}

/** The panel's meeting: the live one while recording or holding an unsaved call, else the last saved call. */
export function panelMeetingOf(deps: Pick<PanelSourceDeps, 'live' | 'navigation' | 'library'>): Meeting {
  const { live, navigation, library } = deps;
  if (navigation.recording || live.hasUnsavedCall) return navigation.liveMeeting;
  const saved = live.lastSavedCall;
  if (saved && library.call(saved.id)) return { kind: 'call', id: saved.id };
  return { kind: 'live' };
}

/**
 * Passes on the changes of the chat the panel shows: a chat notifies no other store, and the panel
 * must see its last piece and its end as well as the ones streamed before.
 */
export class PanelChatFollower extends ObservableStore {
  private thread: ChatThread | undefined;
  private unsubscribe: (() => void) | undefined;

  follow(thread: ChatThread | undefined): void {
    if (thread === this.thread) return;
    this.unsubscribe?.();
    this.thread = thread;
    this.unsubscribe = thread?.subscribe(() => this.changed());
  }
}

export function panelMeeting(deps: PanelSourceDeps, follower: PanelChatFollower): PanelMeeting {
  const { live, navigation, library, calendar } = deps;
  const meeting = (): Meeting => panelMeetingOf(deps);
  const nextEvent = () => {
    const now = Date.now();
    return calendar.events.find((event) => event.end.getTime() > now);
  };
  return {
    title: () => navigation.title(meeting()),
    chat: () => {
      const current = meeting();
      const thread = navigation.chats.get(navigation.chatKey(current));
      follower.follow(thread);
      return {
        messages: thread?.messages ?? [],
        streaming: thread?.streaming ?? false,
        starters: chatStarters(navigation.phase(current)),
      };
    },
    saved: () => {
      const record = live.lastSavedCall;
      if (!record) return undefined;
      const call = library.call(record.id);
      if (!call) return undefined;
      const writing = library.summarizing.has(record.id);
      const failure = writing ? undefined : library.errors.get(record.id);
      return { id: record.id, title: call.title || record.title, writing, ...(failure !== undefined && { failure }) };
    },
    next: () => {
      const event = nextEvent();
      return event && { title: event.title, start: event.start.getTime(), end: event.end.getTime() };
    },
    callTitle: (id) => library.call(id)?.title ?? id,
    start: () => void navigation.start({ kind: 'live' }),
    openMeeting: () => navigation.open({ kind: 'meeting', meeting: meeting() }),
    openCall: (id) => navigation.open({ kind: 'meeting', meeting: { kind: 'call', id } }),
    openNext: () => {
      const event = nextEvent();
      if (event) navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } });
    },
    chatSend: (text) => {
      const current = meeting();
      const thread = navigation.chat(current);
      follower.follow(thread);
      void thread.send(text, navigation.context(current));
    },
    chatClear: () => navigation.chat(meeting()).clear(),
    chatStop: () => navigation.chat(meeting()).stop(),
    // The interview copilot follows the persona: "Interview candidate" turns interview mode on.
    selectPersona: (name) => deps.interview.selectPersonaByName(name),
  };
}

export function panelSources(deps: PanelSourceDeps): PanelSources {
  const follower = new PanelChatFollower();
  return {
    live: deps.live,
    meeting: panelMeeting(deps, follower),
    prefs: deps.prefs,
    windowPrefs: deps.windowPrefs,
    knowledge: deps.knowledge,
    busy: deps.busy,
    windows: deps.windows,
    stores: [
      deps.live,
      deps.navigation,
      deps.knowledge,
      deps.library,
      deps.calendar,
      deps.prefs,
      deps.windowPrefs,
      follower,
    ],
  };
}
