export const speechLanguages = ['en', 'multi', 'es', 'fr', 'de', 'pt', 'hi', 'ja'] as const;
export type SpeechLanguage = (typeof speechLanguages)[number];

export const speechLanguageNames: Record<SpeechLanguage, string> = {
  en: 'English',
  multi: 'Multilingual',
  es: 'Spanish',
  fr: 'French',
  de: 'German',
  pt: 'Portuguese',
  hi: 'Hindi',
  ja: 'Japanese',
};

export const notesLanguages = [
  'English',
  'Spanish',
  'French',
  'German',
  'Portuguese',
  'Italian',
  'Dutch',
  'Japanese',
  'Korean',
  'Chinese',
  'Hindi',
  'Arabic',
] as const;

export function isSpeechLanguage(value: unknown): value is SpeechLanguage {
  return typeof value === 'string' && (speechLanguages as readonly string[]).includes(value);
}

export function defaultSpeechLanguage(browserLanguage: string | undefined): string {
  const base = (browserLanguage || 'en').toLowerCase().split('-')[0] ?? 'en';
  return isSpeechLanguage(base) ? base : 'en';
}

export function parseExtraLocales(text: string, main: string): string[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const kept: string[] = [];
  for (const entry of value) {
    if (!isSpeechLanguage(entry) || entry === main || entry === 'multi' || kept.includes(entry)) continue;
    kept.push(entry);
  }
  return kept.slice(0, 2);
}

export function speechLanguageOptions(prefs: { language: string; extraLocales: string }): {
  language: string;
  languageHints: string[];
} {
  const extras = parseExtraLocales(prefs.extraLocales, prefs.language);
  if (extras.length > 0 && prefs.language !== 'multi') {
    return { language: 'multi', languageHints: [prefs.language, ...extras] };
  }
  return { language: prefs.language, languageHints: [] };
}
