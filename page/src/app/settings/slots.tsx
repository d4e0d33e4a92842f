// Settings sections that other features bring; each renders nothing until its feature lands.
import { Row } from '../../foundation/ui';

/** The interview settings (interview). */
export function InterviewSettings() {
  return null;
}

/** "Automatic listening by app" (live). */
export function ListeningRulesSection() {
  return null;
}

/** The editor of the interview shortcuts, under the global shortcuts (interview). */
export function InterviewShortcutsEditor() {
  return null;
}

/** The backup's row while signed in: the sync engine's status line and problems (sync). */
export function BackupStatus() {
  return <Row title="Backup" />;
}

/** "Updates": the available version, checking and installing (updates). */
export function UpdatesSection() {
  return null;
}
