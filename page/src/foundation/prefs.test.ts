import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSpeechLanguage, parseExtraLocales, speechLanguageOptions } from './languages';
import { normalizePrefs, PREFS_KEY, PrefsStore } from './prefs';
import { mergeProfileIntoSettings, profileBlock, profileFromSettings } from './profile';
import { readWindowPrefs, WindowPrefs } from './windowPrefs';

afterEach(() => localStorage.clear());

describe('normalizePrefs', () => {
  it.each([
    ['nothing stored', undefined, { liveAssistant: true, model: 'gemini-flash-lite-latest' }],
    ['a list instead of an object', [1, 2], { liveAssistant: true }],
    ['the older name alone', { autoSuggest: false }, { liveAssistant: false }],
    ['the new name wins', { autoSuggest: false, liveAssistant: true }, { liveAssistant: true }],
    [
      'a null new name falls back to the old one',
      { autoSuggest: false, liveAssistant: null },
      { liveAssistant: false },
    ],
    [
      'wrong types fall back key by key',
      { model: 42, webSearch: 'yes', panelOpacity: 7, profileName: 'Ana' },
      {
        model: 'gemini-flash-lite-latest',
        webSearch: false,
        panelOpacity: 0.92,
        profileName: 'Ana',
      },
    ],
  ])('%s', (_name, stored, expected) => {
    const { prefs } = normalizePrefs(stored, 'en-US');
    expect(prefs).toMatchObject(expected);
    expect(prefs).not.toHaveProperty('autoSuggest');
  });

  it('leaves optional keys of the wrong type absent', () => {
    const { prefs } = normalizePrefs({ serverURL: null, pack: 3, persona: 'Coach' });
    expect(prefs).not.toHaveProperty('serverURL');
    expect(prefs).not.toHaveProperty('pack');
    expect(prefs.persona).toBe('Coach');
  });

  it.each([
    ['pt-BR', 'pt'],
    ['zh-CN', 'en'],
    ['', 'en'],
    ['FR', 'fr'],
  ])('first start in %j transcribes %j', (browser, language) => {
    expect(normalizePrefs({}, browser).prefs.language).toBe(language);
    expect(defaultSpeechLanguage(browser)).toBe(language);
  });
});

describe('PrefsStore', () => {
  it('reads corrupt storage as defaults and overwrites it on the first set', () => {
    localStorage.setItem(PREFS_KEY, '{not json');
    const store = new PrefsStore('en');
    expect(store.prefs.hideFromCapture).toBe(true);
    const listener = vi.fn();
    store.subscribe(listener);
    store.set('hideFromCapture', true);
    expect(listener).toHaveBeenCalledOnce();
    expect(JSON.parse(localStorage.getItem(PREFS_KEY) ?? '')).toMatchObject({ hideFromCapture: true, language: 'en' });
  });

  it('keeps unknown stored keys, drops the older name and removes an absent serverURL', () => {
    localStorage.setItem(
      PREFS_KEY,
      JSON.stringify({ futureKey: [1], autoSuggest: false, serverURL: 'http://127.0.0.1:9' }),
    );
    const store = new PrefsStore('en');
    store.set('serverURL', undefined);
    const stored = JSON.parse(localStorage.getItem(PREFS_KEY) ?? '');
    expect(stored.futureKey).toEqual([1]);
    expect(stored).not.toHaveProperty('autoSuggest');
    expect(stored).not.toHaveProperty('serverURL');
    expect(stored.liveAssistant).toBe(false);
    expect(store.prefs).not.toHaveProperty('serverURL');
  });

  it('works when local storage throws on every call', () => {
    const spies = [
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
        throw new Error('denied');
      }),
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new Error('full');
      }),
    ];
    const store = new PrefsStore('de');
    expect(store.prefs.language).toBe('de');
    store.set('webSearch', true);
    expect(store.prefs.webSearch).toBe(true);
    spies.forEach((spy) => spy.mockRestore());
  });
});

describe('WindowPrefs', () => {
  it.each([
    [
      {},
      {
        mode: 'auto',
        popupOpacity: 0.4,
        keepTextSolid: true,
        clickThrough: true,
        panelBackground: 'clear',
        talkModel: 'gemini-flash-latest',
        keepScreenshots: false,
      },
    ],
    [
      { ideOpacity: '1.7', interviewMode: 'always', clickThrough: 'false', windowBackground: 'frosted' },
      { popupOpacity: 1, mode: 'always', clickThrough: false, panelBackground: 'frosted' },
    ],
    [
      { ideOpacity: 'abc', interviewMode: 'sometimes', interviewKeepScreenshots: 'yes', interviewTalkModel: '' },
      { popupOpacity: 0.4, mode: 'auto', keepScreenshots: false, talkModel: 'gemini-flash-latest' },
    ],
    [
      { ideOpacity: '-2', keepTextSolid: 'no' },
      { popupOpacity: 0, keepTextSolid: true },
    ],
  ])('reads %j', (stored: Record<string, string>, expected) => {
    expect(readWindowPrefs((key) => stored[key])).toMatchObject(expected);
  });

  it('stores each field as text under its own key', () => {
    const store = new WindowPrefs();
    store.set('popupOpacity', 0.55);
    store.set('keepScreenshots', true);
    expect(localStorage.getItem('ideOpacity')).toBe('0.55');
    expect(localStorage.getItem('interviewKeepScreenshots')).toBe('true');
    expect(new WindowPrefs().prefs).toMatchObject({ popupOpacity: 0.55, keepScreenshots: true });
  });
});

describe('languages', () => {
  it.each([
    ['["fr","fr","multi","xx","de","es"]', 'en', ['fr', 'de']],
    ['oops', 'en', []],
    ['{"a":1}', 'en', []],
    ['["fr","fr","de"]', 'fr', ['de']],
  ])('parseExtraLocales(%s, %s)', (text, main, expected) => {
    expect(parseExtraLocales(text, main)).toEqual(expected);
  });

  it.each([
    [
      { language: 'multi', extraLocales: '["fr","de"]' },
      { language: 'multi', languageHints: [] },
    ],
    [
      { language: 'en', extraLocales: '["fr"]' },
      { language: 'multi', languageHints: ['en', 'fr'] },
    ],
    [
      { language: 'es', extraLocales: '[]' },
      { language: 'es', languageHints: [] },
    ],
  ])('speechLanguageOptions %#', (prefs, expected) => {
    expect(speechLanguageOptions(prefs)).toEqual(expected);
  });
});

describe('profile', () => {
  const blank = { profileName: '', profileRole: '', profileCompany: '', profileCompanyAbout: '', notesLanguage: '' };

  it('builds the about-the-user block', () => {
    expect(profileBlock({ ...blank, profileName: '  ' })).toBeUndefined();
    expect(profileBlock({ ...blank, profileName: ' Ana ', profileCompanyAbout: 'x'.repeat(2000) })).toBe(
      `Name: Ana\nWhat the company does: ${'x'.repeat(1500)}`,
    );
  });

  it('merges into settings only when something differs', () => {
    const settings = { profileName: 'Ana', profileRole: 'Sales', other: 1, notesLanguage: 5 };
    expect(profileFromSettings(settings)).toEqual({ ...blank, profileName: 'Ana', profileRole: 'Sales' });
    expect(mergeProfileIntoSettings(settings, { ...blank, profileName: 'Ana', profileRole: 'Sales' })).toBeUndefined();
    expect(mergeProfileIntoSettings(settings, { ...blank, profileName: 'Ana' })).toEqual({
      profileName: 'Ana',
      other: 1,
    });
  });
});
