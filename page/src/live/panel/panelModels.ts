// The side panel over the window mirror: the main page serves snapshots, the panel window mirrors
// them, and the browser preview renders the same view from the stores directly.
import { adapter } from '../../foundation/adapter';
import type { Adapter } from '../../foundation/adapterTypes';
import { LocalModel, RemoteModel, serveWindow, type MirrorModel } from '../../foundation/mirror';
import {
  handlePanelCommand,
  makePanelSnapshot,
  makeSentPanelSnapshot,
  SentLines,
  type PanelSources,
} from './panelSnapshot';
import {
  initialPanelState,
  readPanelCommand,
  readPanelSnapshot,
  type PanelCommand,
  type PanelSnapshot,
  type SentPanelSnapshot,
} from './panelState';

/** While the meeting's chat streams its text grows without a store change: send this often. */
export const CHAT_POLL_MS = 120;

export type PanelModel = MirrorModel<PanelSnapshot, PanelCommand>;

type Channels = Pick<Adapter, 'broadcast' | 'listen'>;

/** Serves the panel window from the main page (inside the program only), while it is shown. */
export function servePanelWindow(
  sources: PanelSources,
  channels?: Channels,
  windows: Pick<Adapter, 'panelVisible'> = adapter,
): { request: () => void } {
  const sent = new SentLines();
  return serveWindow<SentPanelSnapshot, PanelCommand>({
    window: 'panel',
    stores: sources.stores,
    snapshot: () => makeSentPanelSnapshot(sources, sent),
    readAction: readPanelCommand,
    handle: (command) => handlePanelCommand(sources, command),
    poll: { everyMs: CHAT_POLL_MS, active: () => sources.meeting.chat().streaming },
    shown: () => windows.panelVisible(),
    onHello: () => sent.forget(),
    ...(channels && { channels }),
  });
}

/** The panel window's page: the main page's snapshots, asked for once at start. */
export class PanelRemoteModel extends RemoteModel<PanelSnapshot, PanelCommand> {
  constructor(channels?: Channels) {
    super({
      window: 'panel',
      initial: initialPanelState,
      readSnapshot: readPanelSnapshot,
      repeatHello: false,
      ...(channels && { channels }),
    });
  }
}

/** The panel inside the main page (the browser preview's frame). */
export class PanelLocalModel extends LocalModel<PanelSnapshot, PanelCommand> {
  constructor(sources: PanelSources) {
    super(
      sources.stores,
      () => makePanelSnapshot(sources),
      (command) => handlePanelCommand(sources, command),
      { everyMs: CHAT_POLL_MS, active: () => sources.meeting.chat().streaming },
    );
  }
}
