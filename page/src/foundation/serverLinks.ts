import { adapter } from './adapter';

export function isHttpsUrl(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

/**
 * Opens an address the server handed the page (calendar connection and the
 * like). Only https is opened: anything else from the network could make the
 * system launch an arbitrary handler.
 */
export async function openServerLink(
  url: string,
  open: (url: string) => Promise<void> = adapter.openURL,
): Promise<boolean> {
  if (!isHttpsUrl(url)) return false;
  await open(url);
  return true;
}
