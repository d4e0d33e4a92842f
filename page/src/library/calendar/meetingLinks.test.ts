import joinLinks from '../../../../tests/fixtures/meeting_links.json';
import { describe, expect, it } from 'vitest';
import {
  joinButtonText,
  joinLinkOf,
  meetingProvider,
  openableMeetingLink,
  parseLink,
  providerOfLink,
  unwrapSafeLink,
} from './meetingLinks';

const safeLink = (inner: string) =>
  `https://nam12.safelinks.protection.outlook.com/?url=${encodeURIComponent(inner)}&data=05%7C02&reserved=0`;

describe('meetingProvider', () => {
  it.each([
    ['zoommtg://zoom.us/join?confno=123', 'Zoom'],
    ['ZOOMUS://zoom.us/join?confno=123', 'Zoom'],
    ['msteams:/l/meetup-join/19%3ameeting', 'Teams'],
    ['https://meet.google.com/abc-defg-hij', 'Google Meet'],
    ['https://meet.google.com/lookup/abcdef', 'Google Meet'],
    ['https://meet.google.com/', undefined],
    ['https://meet.google.com/landing', undefined],
    ['https://us02web.zoom.us/j/85512345678?pwd=x', 'Zoom'],
    ['https://zoom.us/my/jane', 'Zoom'],
    ['https://acme.zoomgov.com/wc/123/join', 'Zoom'],
    ['https://zoom.us/webinar/register/WN_x', undefined],
    ['https://notzoom.us/j/1', undefined],
    ['https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0', 'Teams'],
    ['https://teams.live.com/meet/9312345', 'Teams'],
    ['https://teams.microsoft.com/v2/', undefined],
    ['https://eu.teams.microsoft.com/l/meetup-join/x', undefined],
    ['https://acme.webex.com/acme/j.php?MTID=m1', 'Webex'],
    ['https://acme.webex.com/meet/jane', 'Webex'],
    ['https://whereby.com/jane-room', 'Whereby'],
    ['https://whereby.com/pricing', undefined],
    ['https://whereby.com/', undefined],
    ['https://around.co/r/abc', 'Around'],
    ['https://around.co/blog/post', undefined],
    ['https://app.slack.com/huddle/T1/C2', 'Slack huddle'],
    ['https://app.slack.com/client/T1', undefined],
    ['https://chime.aws/1234567890', 'Chime'],
    ['https://chime.aws/', undefined],
    ['HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ', 'Google Meet'],
    ['ftp://zoom.us/j/1', undefined],
    ['file:///j/1', undefined],
  ])('%s names %s', (text, provider) => {
    const url = parseLink(text);
    expect(url).toBeDefined();
    expect(meetingProvider(url as URL)).toBe(provider);
  });
});

describe('wrapped links', () => {
  it('recognises a meeting link inside a mail safe link by the link inside', () => {
    const inner = 'https://us02web.zoom.us/j/85512345678?pwd=abc';
    expect(joinLinkOf(new URL(safeLink(inner)))).toEqual({ url: inner, provider: 'Zoom' });
    expect(providerOfLink(safeLink(inner))).toBe('Zoom');
  });

  it.each([
    ['https://www.google.com/url?q=https://meet.google.com/abc-defg-hij&sa=D', 'https://meet.google.com/abc-defg-hij'],
    ['https://google.com/url?q=https://meet.google.com/abc-defg-hij', 'https://meet.google.com/abc-defg-hij'],
    ['https://www.google.com/search?q=https://meet.google.com/abc-defg-hij', null],
    ['https://maps.google.com/url?q=https://meet.google.com/abc-defg-hij', null],
  ])('a search redirect %s unwraps to %s', (text, inner) => {
    const url = new URL(text);
    expect(unwrapSafeLink(url).href).toBe(inner ?? url.href);
  });

  it('keeps the wrapper when the link inside does not parse', () => {
    const url = new URL(safeLink('not a link'));
    expect(unwrapSafeLink(url)).toBe(url);
    expect(joinLinkOf(url)).toBeUndefined();
  });
});

describe('providerOfLink and the join button', () => {
  it.each([
    ['https://meet.google.com/abc-defg-hij', 'Join Google Meet'],
    ['https://example.com/meeting', 'Join meeting'],
    ['not a link', 'Join meeting'],
  ])('%s shows %s', (link, text) => {
    expect(joinButtonText(link)).toBe(text);
  });

  it('answers nothing for a text that is no URL', () => {
    expect(parseLink('meet.google.com/abc-defg-hij')).toBeUndefined();
    expect(providerOfLink('')).toBeUndefined();
  });
});

describe('openableMeetingLink', () => {
  it.each([
    ['  https://zoom.us/j/1  ', 'https://zoom.us/j/1'],
    ['  JavaScript:alert(1)', undefined],
    ['data:text/html,<script>alert(1)</script>', undefined],
    ['smb://server/share', undefined],
    [undefined, undefined],
  ])('%j opens as %j', (stored, openable) => {
    expect(openableMeetingLink(stored)).toBe(openable);
  });

  // The native opener is tested with the same table: a join button shows exactly for what it opens.
  it.each(joinLinks.joinable)('offers %j', (link) => {
    expect(openableMeetingLink(link)).toBe(link);
  });
  it.each(joinLinks.refused)('refuses %j', (link) => {
    expect(openableMeetingLink(link)).toBeUndefined();
  });
  // Each backslash-u and four hex digits stands for a lone UTF-16 surrogate, which JSON text cannot hold.
  it.each(joinLinks.refusedWithEscapes)('refuses %j', (row) => {
    const link = row.replace(/\\u([0-9a-f]{4})/gi, (_all, hex: string) => String.fromCharCode(parseInt(hex, 16)));
    expect(link).not.toBe(row);
    expect(openableMeetingLink(link)).toBeUndefined();
  });

  it('refuses the names native code read from the hosts file, however they are written', () => {
    const names = new Set(['nas.home.example', 'vm']);
    for (const link of ['https://nas.home.example/', 'https://NAS.Home.Example.:8443/j/1'])
      expect(openableMeetingLink(link, names)).toBeUndefined();
    for (const link of ['https://home.example/', 'https://zoom.us/j/1'])
      expect(openableMeetingLink(link, names)).toBe(link);
  });
});
