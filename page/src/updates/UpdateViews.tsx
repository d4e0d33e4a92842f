// The two places the main window offers an update: the sidebar's banner and Settings' "Updates".
import { useStore } from '../foundation/hooks';
import { Button, ErrorLine, Row, Section } from '../foundation/ui';
import { updateTexts, type Updater } from './updater';
import './updates.css';

function InstallButton({ updater }: { updater: Updater }) {
  return (
    <Button variant="primary" disabled={updater.installing} onClick={() => void updater.install()}>
      {updater.installing ? 'Installing…' : 'Install and restart'}
    </Button>
  );
}

/** "norvu <version> is ready." at the foot of the sidebar while an update is available. */
export function UpdateBanner({ updater }: { updater: Updater }) {
  useStore(updater);
  if (!updater.available) return null;
  return (
    <div className="update-banner">
      <div>norvu {updater.available.version} is ready.</div>
      <InstallButton updater={updater} />
      {/* An install asked for here that failed is told here, not only in Settings. */}
      <ErrorLine className="update-banner__message">{updater.message}</ErrorLine>
    </div>
  );
}

function Message({ text }: { text: string }) {
  return <span role={text === updateTexts.upToDate ? 'status' : 'alert'}>{text}</span>;
}

/** Settings' "Updates": the version found, or the running one and "Check now". */
export function UpdatesSection({ updater, versionLabel }: { updater: Updater; versionLabel: string }) {
  useStore(updater);
  const available = updater.available;
  const detail =
    updater.message !== undefined ? (
      <Message text={updater.message} />
    ) : available ? (
      available.notes?.trim() ? (
        available.notes
      ) : (
        'Installs and restarts norvu.'
      )
    ) : (
      `You have norvu ${versionLabel}. norvu also checks quietly when it starts.`
    );
  return (
    <Section title="Updates">
      <Row title={available ? `norvu ${available.version} is ready` : 'Check for updates'} detail={detail}>
        {available ? (
          <InstallButton updater={updater} />
        ) : (
          <Button disabled={updater.checking} onClick={() => void updater.check(false)}>
            {updater.checking ? 'Checking…' : 'Check now'}
          </Button>
        )}
      </Row>
    </Section>
  );
}
