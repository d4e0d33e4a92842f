// Mail domains of meeting attendees: which are companies and which are personal mailboxes.

/** Free webmail and consumer mail providers: a shared domain there says nothing about a company. */
export const personalMailDomains: ReadonlySet<string> = new Set([
  'gmail.com',
  'googlemail.com',
  'yahoo.com',
  'hotmail.com',
  'outlook.com',
  'live.com',
  'msn.com',
  'icloud.com',
  'me.com',
  'mac.com',
  'aol.com',
  'proton.me',
  'protonmail.com',
  'gmx.com',
  'yandex.com',
  'mail.com',
]);

/** Meeting rooms booked through the calendar provider have addresses under this domain. */
export const MEETING_ROOM_DOMAIN = 'resource.calendar.google.com';

/** The text after the last "@", trimmed and lower-cased; nothing without an "@". */
export function mailDomain(email: string | undefined): string | undefined {
  if (email === undefined) return undefined;
  const at = email.lastIndexOf('@');
  return at < 0
    ? undefined
    : email
        .slice(at + 1)
        .trim()
        .toLowerCase();
}

export function isMeetingRoomDomain(domain: string): boolean {
  return domain === MEETING_ROOM_DOMAIN || domain.endsWith(`.${MEETING_ROOM_DOMAIN}`);
}
