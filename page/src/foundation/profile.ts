import type { Prefs } from './prefs';
import { cutChars } from './strings';

export const profileKeys = [
  'profileName',
  'profileRole',
  'profileCompany',
  'profileCompanyAbout',
  'notesLanguage',
] as const;
export type ProfileKey = (typeof profileKeys)[number];
export type Profile = Record<ProfileKey, string>;

const PROFILE_VALUE_LIMIT = 1500;

const profileLines: [label: string, key: ProfileKey][] = [
  ['Name', 'profileName'],
  ['Role', 'profileRole'],
  ['Company', 'profileCompany'],
  ['What the company does', 'profileCompanyAbout'],
];

/** The "about the user" text that prompts carry; absent when nothing is filled in. */
export function profileBlock(prefs: Pick<Prefs, ProfileKey>): string | undefined {
  const lines = profileLines
    .map(([label, key]) => [label, prefs[key].trim()] as const)
    .filter(([, value]) => value !== '')
    .map(([label, value]) => `${label}: ${cutChars(value, PROFILE_VALUE_LIMIT)}`);
  return lines.length === 0 ? undefined : lines.join('\n');
}

export function profileFromSettings(settings: Record<string, unknown>): Profile {
  const read = (key: ProfileKey) => {
    const value = settings[key];
    return typeof value === 'string' ? value : '';
  };
  return {
    profileName: read('profileName'),
    profileRole: read('profileRole'),
    profileCompany: read('profileCompany'),
    profileCompanyAbout: read('profileCompanyAbout'),
    notesLanguage: read('notesLanguage'),
  };
}

/** A settings.json copy carrying the preferences' profile, or absent when nothing differs. */
export function mergeProfileIntoSettings(
  settings: Record<string, unknown>,
  prefs: Pick<Prefs, ProfileKey>,
): Record<string, unknown> | undefined {
  const current = profileFromSettings(settings);
  if (profileKeys.every((key) => current[key] === prefs[key])) return undefined;
  const merged: Record<string, unknown> = { ...settings };
  for (const key of profileKeys) {
    if (prefs[key] === '') delete merged[key];
    else merged[key] = prefs[key];
  }
  return merged;
}
