import { useStore } from '../foundation/hooks';
import { Banner, Button } from '../foundation/ui';
import { useApp } from './appReact';

function saveText(live: ReturnType<typeof useApp>['live']): string {
  if (live.isSavingCall) return 'Saving your call…';
  if (live.status.kind === 'failed') return live.status.message;
  return 'Save this call before starting another recording.';
}

/** The save and library banners above the page. */
export function MainBanners() {
  const { live, library } = useApp();
  useStore(live);
  useStore(library);
  return (
    <>
      {live.hasUnsavedCall && (
        <Banner
          tone="error"
          actions={
            <Button disabled={live.isSavingCall} onClick={() => void live.retrySave()}>
              Retry save
            </Button>
          }
        >
          {saveText(live)}
        </Banner>
      )}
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
