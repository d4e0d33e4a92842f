// Settings sections that other features bring; each renders nothing until its feature lands.
import { useStore } from '../../foundation/hooks';
import { Row } from '../../foundation/ui';

/** "Automatic listening by app" (live). */
export { ListeningRulesSection } from '../../live/ListeningRulesSection';
import { UpdatesSection as UpdatesView } from '../../updates/UpdateViews';
import { BackupRow } from '../../sync/BackupRow';
import { useApp } from '../appReact';
import { shortcutStore } from '../../foundation/shortcuts';
import { InterviewSettings as InterviewSettingsView } from '../../interview/InterviewSettings';
import { InterviewShortcutRows } from '../../interview/InterviewShortcutRows';
import { splitStories } from '../../interview/splitStories';

/** The interview settings (interview). */
export function InterviewSettings() {
  const { windowPrefs, adapter, interviewWindow, interviewProfile } = useApp();
  const collect = () => {
    void adapter.showRepo().catch(() => undefined);
    interviewWindow?.collector.start();
  };
  return (
    <InterviewSettingsView
      windowPrefs={windowPrefs}
      collect={collect}
      profile={interviewProfile}
      splitStories={splitStories}
    />
  );
}

/** The editor of the interview shortcuts, under the global shortcuts (interview). */
export function InterviewShortcutsEditor() {
  return <InterviewShortcutRows shortcuts={shortcutStore} />;
}

/** The backup's row while signed in: the sync engine's status line and problems (sync). */
export function BackupStatus() {
  const { sync } = useApp();
  return sync ? <BackupRow engine={sync} /> : <Row title="Backup" />;
}

/** "Updates": the available version, checking and installing. */
export function UpdatesSection() {
  const { updater, appInfo } = useApp();
  useStore(appInfo);
  return <UpdatesView updater={updater} versionLabel={appInfo.versionLabel} />;
}
