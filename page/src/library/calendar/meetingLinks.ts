// Meeting join links: which service a link belongs to (for the join button and the application
// label of a call held in a browser), seen through the mail and search redirect wrappers, and
// which stored links may be handed to the system's opener at all.
import joinRule from '../../../../config/meeting_links.json';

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

/** An IPv4 range "a.b.c.d/n" as its first address and mask. */
function ipv4Range(range: string): { base: number; mask: number } {
  const [address = '', bits = '32'] = range.split('/');
  const mask = Number(bits) === 0 ? 0 : (~0 << (32 - Number(bits))) >>> 0;
  return { base: ((ipv4Value(address) ?? 0) & mask) >>> 0, mask };
}

/** Four decimal parts of 0 to 255, written without leading zeros, as one number; else nothing. */
function ipv4Value(host: string): number | undefined {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((part) => /^(0|[1-9][0-9]{0,2})$/.test(part) && Number(part) <= 255))
    return undefined;
  return parts.reduce((value, part) => value * 256 + Number(part), 0);
}

const LOCAL_RANGES = joinRule.localRanges.map(ipv4Range);

/** A host name in the form every URL reader agrees on: ASCII letters, digits, "-", "_" and dots. */
const PLAIN_HOST = /^[a-z0-9_-]+(\.[a-z0-9_-]+)*$/;

/** The code points a Punycode label (the part after "xn--") stands for, or nothing when it stands for none. */
function punycodeDecode(input: string): number[] | undefined {
  const [base, tmin, tmax, skew, damp, most] = [36, 1, 26, 38, 700, 0x10ffff];
  const delimiter = input.lastIndexOf('-');
  const out = delimiter < 0 ? [] : [...input.slice(0, delimiter)].map((ch) => ch.charCodeAt(0));
  const adapt = (delta: number, points: number, first: boolean) => {
    let d = first ? Math.floor(delta / damp) : Math.floor(delta / 2);
    d += Math.floor(d / points);
    let k = 0;
    for (; d > ((base - tmin) * tmax) / 2; k += base) d = Math.floor(d / (base - tmin));
    return k + Math.floor(((base - tmin + 1) * d) / (d + skew));
  };
  let [n, bias, i] = [128, 72, 0];
  for (let pos = delimiter + 1; pos < input.length;) {
    const oldI = i;
    for (let w = 1, k = base; ; k += base) {
      if (pos >= input.length) return undefined;
      const c = input.charCodeAt(pos++);
      const digit = c >= 0x61 && c <= 0x7a ? c - 0x61 : c >= 0x30 && c <= 0x39 ? c - 0x30 + 26 : -1;
      if (digit < 0) return undefined;
      i += digit * w;
      const t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
      if (i > most * (out.length + 1)) return undefined;
      if (digit < t) break;
      w *= base - t;
      if (w > most * (out.length + 1)) return undefined;
    }
    bias = adapt(i - oldI, out.length + 1, oldI === 0);
    n += Math.floor(i / (out.length + 1));
    if (n > most) return undefined;
    i %= out.length + 1;
    out.splice(i, 0, n);
    i += 1;
  }
  return out;
}

/**
 * A label written in Punycode must stand for a name a browser would show: some letter outside ASCII,
 * and no control character, surrogate or ASCII sign a host cannot hold. Else URL readers disagree on
 * it (one refuses it, another passes it on as written), so no meeting service is reached that way.
 */
function soundPunycode(label: string): boolean {
  if (!label.startsWith('xn--')) return true;
  const decoded = punycodeDecode(label.slice(4));
  if (decoded === undefined || decoded.length === 0) return false;
  const plain = (c: number) => (c >= 0x61 && c <= 0x7a) || (c >= 0x30 && c <= 0x39) || c === 0x2d;
  if (decoded.some((c) => (c < 0xa0 && !plain(c)) || (c >= 0xd800 && c <= 0xdfff))) return false;
  return decoded.some((c) => c >= 0xa0);
}

/** Text holding a UTF-16 surrogate without its pair: every reader mends it its own way. */
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

/**
 * Whether the host of a join link is one the user's browser may be sent to: not this machine, not
 * a private network. A host that looks like a number is an address to a browser (2130706433,
 * 0x7f.1 and 0177.0.0.1 are all 127.0.0.1), so only the plain dotted form is judged; any other
 * numeric form, an IPv6 literal, and a host with escapes or other letters are refused, since no
 * meeting service is reached that way. Nor through a single-label name: those are this machine's
 * names (ip6-localhost, its host name) or the local network's, nor through a special-use name or one
 * the hosts file gives this machine (`machineNames`, which native code reads, as its opener does).
 */
function publicHost(authority: string, machineNames: ReadonlySet<string>): boolean {
  if (/[@%[\]]/.test(authority)) return false;
  const portAt = authority.lastIndexOf(':');
  if (portAt >= 0 && !/^[0-9]*$/.test(authority.slice(portAt + 1))) return false;
  let host = (portAt >= 0 ? authority.slice(0, portAt) : authority).toLowerCase();
  if (host.endsWith('.')) host = host.slice(0, -1);
  if (!PLAIN_HOST.test(host) || host.split('.').length < joinRule.hostLabelsAtLeast) return false;
  if (joinRule.localNames.some((name) => host === name || host.endsWith(`.${name}`))) return false;
  if (machineNames.has(host) || !host.split('.').every(soundPunycode)) return false;
  const last = host.slice(host.lastIndexOf('.') + 1);
  if (!/^[0-9]+$/.test(last) && !last.startsWith('0x')) return true;
  const address = ipv4Value(host);
  return address !== undefined && !LOCAL_RANGES.some(({ base, mask }) => (address & mask) >>> 0 === base);
}

/**
 * Whether a join link may be handed to the opener. The native opener applies the same rule, from
 * the same table, to every link that comes from a calendar event, so a button is offered exactly
 * for the links that open. The link is judged as written, so that no reader of URLs can make
 * another host of it: a web link must name its host after "//", and text with blanks, control
 * characters or a backslash is refused. So is a "%" that starts no escape, which the opener's URL
 * reader refuses; a character outside ASCII is escaped on the way to the browser, so it opens.
 */
export function isJoinableLink(text: string, machineNames: ReadonlySet<string> = new Set()): boolean {
  if ([...text].some((ch) => ch <= ' ' || ch === '\u007f' || ch === '\\') || LONE_SURROGATE.test(text)) return false;
  if (parseLink(text) === undefined) return false;
  if (/%(?![0-9a-f]{2})/i.test(text)) return false;
  const colon = text.indexOf(':');
  const scheme = text.slice(0, Math.max(colon, 0)).toLowerCase();
  if (colon <= 0 || !joinRule.schemes.includes(scheme)) return false;
  const rest = text.slice(colon + 1);
  if (!rest.startsWith('//')) return scheme !== 'https';
  const after = rest.slice(2);
  const end = after.search(/[/?#]/);
  return publicHost(end < 0 ? after : after.slice(0, end), machineNames);
}

/**
 * The stored meeting link when it may be opened: anyone who invites the user chooses this text,
 * so only links the opener takes from a calendar event pass (never javascript:, file:, data:, our
 * own norvu: links, plain http: or an address on this machine or a private network). Without it
 * no join button shows.
 */
export function openableMeetingLink(
  text: string | undefined,
  machineNames: ReadonlySet<string> = new Set(),
): string | undefined {
  if (text === undefined) return undefined;
  const stored = text.trim();
  return isJoinableLink(stored, machineNames) ? stored : undefined;
}

/** The join button's text: "Join " and the service, or "Join meeting". */
export function joinButtonText(meetingURL: string): string {
  const provider = providerOfLink(meetingURL);
  return provider === undefined ? 'Join meeting' : `Join ${provider}`;
}
