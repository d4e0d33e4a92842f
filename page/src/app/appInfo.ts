import type { AppConfigInfo } from '../foundation/records';
import { ObservableStore } from '../foundation/store';

/**
 * A folder under the data folder as the user reads it: under the home folder that native code reported
 * it starts with "~", elsewhere it is the full path; "your data folder" while the data folder is unknown.
 */
export function dataFolderText(dataDir: string, homeDir: string, sub: string): string {
  const dir = dataDir.replace(/\/+$/, '');
  if (dir === '') return 'your data folder';
  const home = homeDir.replace(/\/+$/, '');
  const underHome = home !== '' && (dir === home || dir.startsWith(`${home}/`));
  return `${underHome ? `~${dir.slice(home.length)}` : dir}/${sub}`;
}

/**
 * What app_config told the main window: the version label ("dev" until it answers), the data and home
 * folders, and this machine's names.
 */
export class AppInfo extends ObservableStore {
  versionLabel = 'dev';
  dataDir = '';
  homeDir = '';
  /** The names that reach only this machine or its network: no join button leads there. */
  machineNames: ReadonlySet<string> = new Set();

  take(config: AppConfigInfo): void {
    this.versionLabel = config.version;
    this.dataDir = config.dataDir;
    this.homeDir = config.homeDir;
    this.machineNames = new Set(config.machineNames ?? []);
    this.changed();
  }

  /** `dataFolderText` of this program's folders. */
  folderText(sub: string): string {
    return dataFolderText(this.dataDir, this.homeDir, sub);
  }
}

export const appInfo = new AppInfo();
