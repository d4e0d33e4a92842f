// The "Open in Mail" link of a call's follow-up email.
import { type CallHead, otherAttendees } from '../record';

const SUBJECT = 'subject:';

/**
 * A mailto: link to the other attendees with the follow-up email as its body. A first line that
 * starts with "Subject:" (in any case) becomes the subject and leaves the body; else the subject is
 * "Following up: <title>".
 */
export function followUpMailto(record: CallHead): string {
  let body = record.summary?.followUpEmail ?? '';
  let subject = `Following up: ${record.title}`;
  const lineEnd = body.indexOf('\n');
  const first = lineEnd < 0 ? body : body.slice(0, lineEnd);
  if (first.toLowerCase().startsWith(SUBJECT)) {
    subject = first.slice(SUBJECT.length).trim();
    body = lineEnd < 0 ? '' : body.slice(lineEnd + 1).trim();
  }
  const to = otherAttendees(record)
    .map((attendee) => attendee.email?.trim() ?? '')
    .filter((email) => email !== '')
    .map(encodeURIComponent)
    .join(',');
  return `mailto:${to}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
