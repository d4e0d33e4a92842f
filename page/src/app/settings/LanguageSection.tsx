import { useStore } from '../../foundation/hooks';
import {
  notesLanguages,
  parseExtraLocales,
  speechLanguageNames,
  speechLanguages,
  type SpeechLanguage,
} from '../../foundation/languages';
import { Row, Section, Select } from '../../foundation/ui';
import { useApp } from '../appReact';

const extraChoices = speechLanguages.filter((code) => code !== 'multi');

/** A language's name in the user's own language; the code when the web view has no name for it. */
export function languageName(code: SpeechLanguage, locale = navigator.language): string {
  try {
    return new Intl.DisplayNames([locale], { type: 'language' }).of(code) ?? code;
  } catch {
    return code;
  }
}

/** The extras with one slot replaced; empty slots dropped. */
export function replaceExtra(extras: readonly string[], slot: 0 | 1, value: string): string[] {
  const next = [extras[0] ?? '', extras[1] ?? ''];
  next[slot] = value;
  return next.filter((code) => code !== '');
}

export function LanguageSection() {
  const { prefs } = useApp();
  useStore(prefs);
  const { language, extraLocales, notesLanguage } = prefs.prefs;
  const extras = parseExtraLocales(extraLocales, language);
  const multi = language === 'multi';
  const extraList = (slot: 0 | 1, label: string) => {
    const other = extras[slot === 0 ? 1 : 0];
    return (
      <Select
        aria-label={label}
        disabled={multi}
        value={extras[slot] ?? ''}
        onChange={(value) => prefs.set('extraLocales', JSON.stringify(replaceExtra(extras, slot, value)))}
        options={[
          { value: '', label: 'None' },
          ...extraChoices.map((code) => ({
            value: code,
            label: languageName(code),
            disabled: code === language || code === other,
          })),
        ]}
      />
    );
  };
  return (
    <Section
      title="Language"
      footer="Suggestions follow the language being spoken. Follow-up emails stay in the language the attendees used."
    >
      <Row title="Notes language" detail="The language norvu writes your notes in after a call.">
        <Select
          aria-label="Notes language"
          value={notesLanguage}
          onChange={(value) => prefs.set('notesLanguage', value)}
          options={[
            { value: '', label: 'Same as the call' },
            ...notesLanguages.map((name) => ({ value: name, label: name })),
          ]}
        />
      </Row>
      <Row
        title="Extra languages"
        detail="Up to two additional languages. Deepgram uses these as hints for multilingual transcription."
      >
        {extraList(0, 'Extra language')}
        {extraList(1, 'Another language')}
      </Row>
    </Section>
  );
}

/** The transcription language; a change takes the new main language out of the extras. */
export function TranscriptionLanguage() {
  const { prefs } = useApp();
  useStore(prefs);
  return (
    <Select
      aria-label="Transcription language"
      value={prefs.prefs.language}
      onChange={(value) => {
        const stored = prefs.prefs.extraLocales;
        prefs.set('language', value);
        prefs.set('extraLocales', JSON.stringify(parseExtraLocales(stored, value)));
      }}
      options={speechLanguages.map((code) => ({ value: code, label: speechLanguageNames[code] }))}
    />
  );
}
