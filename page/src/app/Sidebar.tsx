import { useStore } from '../foundation/hooks';
import { Icon, IconButton, Keys, LevelBars, type IconName } from '../foundation/ui';
import { useApp } from './appReact';
import { samePage, type Page } from './navigator';
import { SidebarFolders, SidebarUpdateBanner } from './slots';

interface EntryProps {
  icon: IconName;
  label: string;
  selected?: boolean;
  onClick: () => void;
  hint?: string;
  badge?: number;
}

function Entry({ icon, label, selected = false, onClick, hint, badge }: EntryProps) {
  return (
    <button type="button" className="sidebar-entry" aria-current={selected ? 'page' : undefined} onClick={onClick}>
      <Icon name={icon} />
      <span className="sidebar-entry__label">{label}</span>
      {hint && <Keys keys={hint} />}
      {badge !== undefined && badge > 0 && (
        <span className="sidebar-badge" aria-label={`${badge} open`}>
          {badge}
        </span>
      )}
    </button>
  );
}

export interface SidebarProps {
  onSearch: () => void;
  onFeedback: () => void;
}

/** The main window's fixed navigation column. */
export function Sidebar({ onSearch, onFeedback }: SidebarProps) {
  const { navigation, live, library, adapter } = useApp();
  useStore(navigation);
  useStore(live);
  useStore(library);
  const is = (page: Page) => samePage(navigation.page, page);
  const open = (page: Page) => navigation.open(page);
  const openItems = library.openActionItemCount();
  const showsLive = navigation.recording || live.hasUnsavedCall;
  const current = navigation.page;
  const liveSelected = current.kind === 'meeting' && navigation.state(current.meeting).kind === 'live';

  const togglePanel = async () => {
    if (await adapter.panelVisible()) await adapter.hidePanel();
    else await adapter.showPanel();
  };

  return (
    <nav className="sidebar" aria-label="Main">
      <div className="sidebar__group">
        <Entry icon="search" label="Search" hint="Ctrl K" onClick={onSearch} />
        <Entry icon="home" label="Home" selected={is({ kind: 'home' })} onClick={() => open({ kind: 'home' })} />
        <Entry icon="chat" label="Chat" selected={is({ kind: 'chat' })} onClick={() => open({ kind: 'chat' })} />
        <Entry
          icon="list"
          label="Action items"
          badge={openItems}
          selected={is({ kind: 'actionItems' })}
          onClick={() => open({ kind: 'actionItems' })}
        />
      </div>

      {showsLive && (
        <div className="sidebar__group">
          <div className="sidebar__label">{live.hasUnsavedCall ? 'Unsaved call' : 'Recording'}</div>
          <button
            type="button"
            className="sidebar-entry sidebar-entry--live"
            aria-current={liveSelected ? 'page' : undefined}
            onClick={() => open({ kind: 'meeting', meeting: navigation.liveMeeting })}
          >
            <LevelBars active={live.isListening} />
            <span className="sidebar-entry__label">{navigation.title({ kind: 'live' })}</span>
          </button>
        </div>
      )}

      <div className="sidebar__group">
        <div className="sidebar__label">Library</div>
        <Entry
          icon="books"
          label="Knowledge and prompts"
          selected={current.kind === 'knowledge'}
          onClick={() => open({ kind: 'knowledge' })}
        />
        <SidebarFolders />
      </div>

      <div className="sidebar__spacer" />
      <SidebarUpdateBanner />
      <Entry icon="feedback" label="Share feedback" onClick={onFeedback} />
      <div className="sidebar__footer">
        <IconButton
          icon="gear"
          label="Settings"
          aria-current={is({ kind: 'settings' }) ? 'page' : undefined}
          onClick={() => open({ kind: 'settings' })}
        />
        <IconButton
          icon="sidebar"
          label="Show or hide the side panel (Ctrl+Shift+\)"
          onClick={() => void togglePanel()}
        />
      </div>
    </nav>
  );
}
