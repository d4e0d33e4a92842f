// Meeting join links: which service a link belongs to (for the join button and the application
// label of a call held in a browser), seen through the mail and search redirect wrappers, and
// which stored links may be handed to the system's opener at all.

export type MeetingProvider =
  'Zoom' | 'Teams' | 'Google Meet' | 'Webex' | 'Whereby' | 'Around' | 'Slack huddle' | 'Chime';

export interface JoinLink {
  url: string;
  provider: MeetingProvider;
}

const SAFE_LINKS_DOMAIN = 'safelinks.protection.outlook.com';
const SEARCH_REDIRECT_HOSTS: ReadonlySet<string> = new Set(['www.google.com', 'google.com']);

const GOOGLE_MEET_HOST = 'meet.google.com';
const ZOOM_DOMAINS = ['zoom.us', 'zoomgov.com'];
// Two for work accounts, one for personal accounts.
const TEAMS_HOSTS: ReadonlySet<string> = new Set(['teams.microsoft.com', 'teams.cloud.microsoft', 'teams.live.com']);
const WEBEX_DOMAIN = 'webex.com';
const WHEREBY_DOMAIN = 'whereby.com';
const AROUND_DOMAIN = 'around.co';
const SLACK_DOMAIN = 'slack.com';
const CHIME_DOMAIN = 'chime.aws';

const WHEREBY_PAGES: ReadonlySet<string> = new Set(['information', 'user', 'org', 'login', 'signup', 'pricing']);
const AROUND_PAGES: ReadonlySet<string> = new Set(['download', 'pricing', 'login', 'blog', 'about']);

// The schemes a join button may hand to the opener: web pages and the meeting applications' own links.
const OPENABLE_SCHEMES: ReadonlySet<string> = new Set(['http:', 'https:', 'zoommtg:', 'zoomus:', 'msteams:']);

/** The text as a URL, or nothing when it does not parse. */
export function parseLink(text: string): URL | undefined {
  try {
    return new URL(text);
  } catch {
    return undefined;
  }
}

/** A host that is the domain or one of its subdomains. */
function inDomain(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

/** The link inside a mail provider's safe link or a search engine's redirect, else the URL itself. */
export function unwrapSafeLink(url: URL): URL {
  const host = url.hostname.toLowerCase();
  let inner: string | null = null;
  if (inDomain(host, SAFE_LINKS_DOMAIN)) inner = url.searchParams.get('url');
  else if (SEARCH_REDIRECT_HOSTS.has(host) && url.pathname === '/url') inner = url.searchParams.get('q');
  return (inner !== null && parseLink(inner)) || url;
}

type PathRule = (path: string, first: string) => boolean;

const SERVICES: readonly { provider: MeetingProvider; host: (host: string) => boolean; path: PathRule }[] = [
  {
    provider: 'Google Meet',
    host: (host) => host === GOOGLE_MEET_HOST,
    path: (path, first) => first.includes('-') || path.startsWith('/lookup/'),
  },
  {
    provider: 'Zoom',
    host: (host) => ZOOM_DOMAINS.some((domain) => inDomain(host, domain)),
    path: (path) => ['/j/', '/my/', '/w/', '/wc/', '/s/'].some((start) => path.startsWith(start)),
  },
  {
    provider: 'Teams',
    host: (host) => TEAMS_HOSTS.has(host),
    path: (path) => path.includes('/l/meetup-join') || path.startsWith('/meet/'),
  },
  {
    provider: 'Webex',
    host: (host) => inDomain(host, WEBEX_DOMAIN),
    path: (path) =>
      ['/meet/', '/join/', '/j.php', '/wbxmjs/joinservice', '/webappng/sites/'].some((part) => path.includes(part)),
  },
  {
    provider: 'Whereby',
    host: (host) => inDomain(host, WHEREBY_DOMAIN),
    path: (_path, first) => first !== '' && !WHEREBY_PAGES.has(first),
  },
  {
    provider: 'Around',
    host: (host) => inDomain(host, AROUND_DOMAIN),
    path: (_path, first) => first !== '' && !AROUND_PAGES.has(first),
  },
  {
    provider: 'Slack huddle',
    host: (host) => inDomain(host, SLACK_DOMAIN),
    path: (path) => path.includes('/huddle/'),
  },
  {
    provider: 'Chime',
    host: (host) => inDomain(host, CHIME_DOMAIN),
    path: (_path, first) => first !== '',
  },
];

/** The meeting service a link names, or nothing. */
export function meetingProvider(url: URL): MeetingProvider | undefined {
  const scheme = url.protocol.toLowerCase();
  if (scheme === 'zoommtg:' || scheme === 'zoomus:') return 'Zoom';
  if (scheme === 'msteams:') return 'Teams';
  if (scheme !== 'http:' && scheme !== 'https:') return undefined;
  const host = url.hostname.toLowerCase();
  if (host === '') return undefined;
  const path = url.pathname.toLowerCase();
  const first = path.split('/').find((segment) => segment !== '') ?? '';
  return SERVICES.find((service) => service.host(host) && service.path(path, first))?.provider;
}

/** The unwrapped link and its service, when it names one. */
export function joinLinkOf(url: URL): JoinLink | undefined {
  const inner = unwrapSafeLink(url);
  const provider = meetingProvider(inner);
  return provider === undefined ? undefined : { url: inner.href, provider };
}

/** The service of a link text, or nothing. */
export function providerOfLink(text: string): MeetingProvider | undefined {
  const url = parseLink(text);
  return url && joinLinkOf(url)?.provider;
}

/**
 * The stored meeting link when it may be opened: anyone who invites the user chooses this text,
 * so only web pages and the meeting applications' own schemes pass (never javascript:, file:,
 * data:, smb: or our own norvu: links). Without it no join button shows.
 */
export function openableMeetingLink(text: string | undefined): string | undefined {
  if (text === undefined) return undefined;
  const stored = text.trim();
  const url = parseLink(stored);
  return url && OPENABLE_SCHEMES.has(url.protocol.toLowerCase()) ? stored : undefined;
}

/** The join button's text: "Join " and the service, or "Join meeting". */
export function joinButtonText(meetingURL: string): string {
  const provider = providerOfLink(meetingURL);
  return provider === undefined ? 'Join meeting' : `Join ${provider}`;
}
