// A text field of the panel bound to the main page's state (My notes, the brief). Snapshots arrive
// up to a few hundred milliseconds after each key press, so the field keeps what was typed until the
// main page has caught up, and an outside change landing meanwhile (a bookmark) joins the typing.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface Draft {
  /** What the field shows while texts sent are not yet confirmed. */
  text: string;
  /** Texts sent to the main page that its snapshots have not yet passed, oldest first. */
  sent: string[];
}

export const syncedDraft: Draft = { text: '', sent: [] };

/** The field's text: the draft while sends are pending, else the main page's. */
export function shownText(draft: Draft, remote: string): string {
  return draft.sent.length > 0 ? draft.text : remote;
}

/** A key press: the new text is shown and sent. */
export function typed(draft: Draft, text: string): Draft {
  return { text, sent: [...draft.sent, text] };
}

/**
 * A snapshot's text arrived. An echo of a text sent moves the confirmed point on; the text typed
 * comes back whole. Anything else was changed outside: what it added after the latest text sent that
 * it begins with is joined to the draft, which is then sent (`resend`); a text replaced outside wins.
 */
export function received(draft: Draft, remote: string): { draft: Draft; resend?: string } {
  if (draft.sent.length === 0) return { draft };
  // Caught up: the text shown came back, and no earlier send of the same text can still be on its way.
  if (remote === draft.text && draft.sent.indexOf(remote) === draft.sent.length - 1) {
    return { draft: { text: remote, sent: [] } };
  }
  const echo = draft.sent.lastIndexOf(remote);
  if (echo >= 0) return { draft: { text: draft.text, sent: draft.sent.slice(echo) } };
  let base: string | undefined;
  for (const sent of draft.sent) {
    if (remote.startsWith(sent) && (base === undefined || sent.length > base.length)) base = sent;
  }
  // Replaced outside (a brief applied): the main page's text wins.
  if (base === undefined) return { draft: { text: remote, sent: [] } };
  const added = remote.slice(base.length);
  if (added === '' || draft.text.endsWith(added)) return { draft };
  const text = draft.text + added;
  return { draft: { text, sent: [...draft.sent, text] }, resend: text };
}

/** The field's value and its change handler, over the main page's text and the command that sets it. */
export function useDraftText(remote: string, send: (text: string) => void): [string, (text: string) => void] {
  const [draft, setDraft] = useState<Draft>(syncedDraft);
  const sendRef = useRef(send);
  sendRef.current = send;
  const draftRef = useRef(draft);
  draftRef.current = draft;

  useEffect(() => {
    const { draft: next, resend } = received(draftRef.current, remote);
    if (next !== draftRef.current) {
      draftRef.current = next;
      setDraft(next);
    }
    if (resend !== undefined) sendRef.current(resend);
  }, [remote]);

  const change = useCallback((text: string) => {
    const next = typed(draftRef.current, text);
    draftRef.current = next;
    setDraft(next);
    sendRef.current(text);
  }, []);

  return [shownText(draft, remote), change];
}
