// Places in the main window that other features fill with their own views; empty until they land.

/** The folders of the library, in the sidebar. */
export { SidebarFolders } from './folders/SidebarFolders';

/** "norvu <version> is ready." while an update is available (updates). */
export function SidebarUpdateBanner() {
  return null;
}
