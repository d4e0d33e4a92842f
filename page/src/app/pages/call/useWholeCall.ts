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
  const [, setLoaded] = useState(0);
  useEffect(() => {
    if (whole) return undefined;
    let shown = true;
    void library.record(head.id).then(() => {
      if (shown) setLoaded((n) => n + 1);
    });
    return () => {
      shown = false;
    };
  }, [library, head, whole]);
  return whole;
}
