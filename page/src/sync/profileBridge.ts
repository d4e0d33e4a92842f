// settings.json carries the five profile preferences between machines; every other preference
// stays on this one.
import { mergeProfileIntoSettings, profileFromSettings, profileKeys, type Profile } from '../foundation/profile';
import { SETTINGS_FILE } from '../library/record';
import { readFileText, type SyncFiles } from './syncHost';

export interface ProfilePrefs {
  readonly prefs: Profile;
  set(key: keyof Profile, value: string): void;
}

/** settings.json as an object: missing, not text, not JSON or not an object reads as empty. */
export async function readSettings(files: SyncFiles): Promise<Record<string, unknown>> {
  const text = await readFileText(files, SETTINGS_FILE);
  try {
    const value: unknown = JSON.parse(text ?? '');
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/** Writes the preferences' profile into settings.json when it differs; other keys stay as they are. */
export async function writeProfileIntoSettings(files: SyncFiles, prefs: ProfilePrefs): Promise<void> {
  const merged = mergeProfileIntoSettings(await readSettings(files), prefs.prefs);
  if (merged) await files.writeText(SETTINGS_FILE, JSON.stringify(merged, null, 2));
}

/**
 * Takes the profile from settings.json into the preferences. With keepLocal, a value the file does
 * not hold leaves the preference as it is.
 */
export async function takeProfileFromSettings(
  files: SyncFiles,
  prefs: ProfilePrefs,
  keepLocal: boolean,
): Promise<void> {
  const profile = profileFromSettings(await readSettings(files));
  for (const key of profileKeys) {
    if (profile[key] === prefs.prefs[key] || (keepLocal && profile[key] === '')) continue;
    prefs.set(key, profile[key]);
  }
}

/** The key the schedule compares: the JSON of the five profile values. */
export function profileKeyOf(prefs: Partial<Record<keyof Profile, unknown>>): string {
  return JSON.stringify(profileKeys.map((key) => (typeof prefs[key] === 'string' ? prefs[key] : '')));
}
