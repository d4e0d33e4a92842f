// Places in the main window that other features fill with their own views; empty until they land.
import { UpdateBanner } from '../updates/UpdateViews';
import { useApp } from './appReact';

/** The folders of the library, in the sidebar. */
export { SidebarFolders } from './folders/SidebarFolders';

/** "norvu <version> is ready." while an update is available. */
export function SidebarUpdateBanner() {
  return <UpdateBanner updater={useApp().updater} />;
}
