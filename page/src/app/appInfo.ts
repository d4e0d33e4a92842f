import type { AppConfigInfo } from '../foundation/records';
import { ObservableStore } from '../foundation/store';

/** What app_config told the main window: the version label ("dev" until it answers) and the data folder. */
export class AppInfo extends ObservableStore {
  versionLabel = 'dev';
  dataDir = '';

  take(config: AppConfigInfo): void {
    this.versionLabel = config.version;
    this.dataDir = config.dataDir;
    this.changed();
  }
}

export const appInfo = new AppInfo();
