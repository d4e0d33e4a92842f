// A saved call's page reads most of the call from its head; the transcript, the talk share and the
// Markdown copy need its lines, read once the page shows.
import { useEffect, useState } from 'react';
import type { CallHead, CallRecord } from '../../../library/record';
import type { CallLibrary } from '../../../library/calls';

export function useWholeCall(
  library: Pick<CallLibrary, 'loadedRecord' | 'record'>,
  head: CallHead,
): CallRecord | undefined {
  const whole = library.loadedRecord(head.id);
  // The record read for this head. The library does not always keep what it read (not when a write ran
  // meanwhile, which may have been of any call), so the page holds it itself: a new head reads again.
  const [read, setRead] = useState<{ head: CallHead; record: CallRecord | undefined }>();
  useEffect(() => {
    if (whole) return undefined;
    let shown = true;
    void library.record(head.id).then((record) => {
      if (shown) setRead({ head, record });
    });
    return () => {
      shown = false;
    };
  }, [library, head, whole]);
  return whole ?? (read?.head === head ? read.record : undefined);
}
