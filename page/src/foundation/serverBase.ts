import { prefsStore } from './prefs';

/** The vendor's server, which is also its web site (sign-in and account pages). */
export const defaultServer = 'https://getnorvu.com';

let serverOverride: string | undefined;

/** Remembers NORVU_SERVER_URL as app_config reported it. */
export function setServerOverride(url: string | null | undefined): void {
  serverOverride = url || undefined;
}

export function serverBase(): string {
  const userAddress = prefsStore.prefs.serverURL;
  const base = userAddress ? userAddress : serverOverride ? serverOverride : defaultServer;
  return base.replace(/\/+$/, '');
}

export function aiBase(): string {
  return `${serverBase()}/api/ai/v1`;
}
