import { useStore } from '../foundation/hooks';
import { Banner, Button } from '../foundation/ui';
import { quitTexts } from '../updates/quitCoordinator';
import type { QuitBlock } from '../updates/quitBlock';
import { useApp } from './appReact';

function saveText(live: ReturnType<typeof useApp>['live'], block: QuitBlock): string {
  if (live.isSavingCall) return 'Saving your call…';
  if (block.error !== undefined) return block.error;
  if (live.status.kind === 'failed') return live.status.message;
  return 'Save this call before starting another recording.';
}

/** The call that waits to be saved, or a quit that could not save; then the library's save errors. */
function SaveBanner() {
  const { live, quit, quitBlock } = useApp();
  useStore(live);
  useStore(quitBlock);
  const offersQuit = quitBlock.blockedByCall || quitBlock.error !== undefined;
  if (!live.hasUnsavedCall && quitBlock.error === undefined) return null;
  return (
    <Banner
      tone="error"
      className="banner"
      actions={
        <>
          {live.hasUnsavedCall && (
            <Button variant="link" disabled={live.isSavingCall} onClick={() => void live.retrySave()}>
              Retry save
            </Button>
          )}
          {offersQuit && (
            <Button
              variant="link"
              disabled={live.isSavingCall}
              title={quitBlock.blockedByCall ? quitTexts.partlySaved : undefined}
              onClick={() => void quit.quitAnyway()}
            >
              Quit anyway
            </Button>
          )}
        </>
      }
    >
      {saveText(live, quitBlock)}
    </Banner>
  );
}

/** The save and library banners above the page. */
export function MainBanners() {
  const { library } = useApp();
  useStore(library);
  return (
    <>
      <SaveBanner />
      {library.lastError !== undefined && (
        <Banner
          tone="error"
          actions={
            library.failedSaves.size > 0 ? (
              <Button onClick={() => void library.retryFailedSaves()}>Retry save</Button>
            ) : (
              <Button onClick={() => library.clearError()}>Dismiss</Button>
            )
          }
        >
          {library.lastError}
        </Banner>
      )}
    </>
  );
}
