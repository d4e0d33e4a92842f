// The settings page's "Interview" section: the mode, the collector, the interview profile (when its
// store is there), the prompts, the models, privacy and the pop-up's look.
import { useState } from 'react';
import { useStore } from '../foundation/hooks';
import { newId } from '../foundation/ids';
import type { ObservableStore } from '../foundation/store';
import type { WindowPrefs } from '../foundation/windowPrefs';
import { Button, Checkbox, ErrorLine, Row, Section, Select, TextArea, TextField } from '../foundation/ui';
import { PromptDefinition } from '../text/promptPack';
import type { InterviewProfile, InterviewStory } from './interviewProfile';
import './interviewSettings.css';

/** The solution languages offered, after "Match the editor" (empty). */
export const codeLanguages = [
  'Python',
  'Java',
  'C++',
  'JavaScript',
  'TypeScript',
  'Go',
  'C#',
  'Kotlin',
  'Swift',
  'Rust',
  'Ruby',
  'Scala',
  'C',
] as const;

export type PromptField = 'codePrompt' | 'questionsPrompt' | 'talkPrompt' | 'wordForWordPrompt' | 'chatPrompt';

/** The five prompt editors, in order. */
export const promptOverrideFields: readonly {
  field: PromptField;
  group: string;
  title: string;
  detail: string;
  defaultText: string;
}[] = [
  {
    field: 'codePrompt',
    group: 'Code & system design tab',
    title: 'Script · left half',
    detail: 'The full solution with a walkthrough, comments, and tests.',
    defaultText: PromptDefinition.defaultCode,
  },
  {
    field: 'questionsPrompt',
    group: 'Code & system design tab',
    title: 'Their questions · right half',
    detail: 'Short spoken answers to what they ask mid-problem.',
    defaultText: PromptDefinition.defaultTheirQuestions,
  },
  {
    field: 'talkPrompt',
    group: 'Behavioral tab',
    title: 'Opening and detail',
    detail: 'One sentence to start, with optional detail underneath.',
    defaultText: PromptDefinition.defaultTalk,
  },
  {
    field: 'wordForWordPrompt',
    group: 'Every answer, every tab',
    title: 'Word for word',
    detail: 'How each read-aloud script is written.',
    defaultText: '',
  },
  {
    field: 'chatPrompt',
    group: 'Outside Interview mode',
    title: 'Plain chat',
    detail: "The pop-up's chat on calls that aren't interviews.",
    defaultText: PromptDefinition.defaultChat,
  },
];

export const interviewSettingsTexts = {
  modeTitle: 'Turn on Interview mode ',
  modeNote:
    'In Interview mode the pop-up has Code & system design and Behavioral tabs. Mark a calendar meeting to prepare its role and job description.',
  collect: 'Collect repository context',
  screenNote:
    'Screen access: use Add screen during a call. Your desktop or your organization may restrict screen capture.',
  sandboxNote: 'Python solutions are tested in an isolated sandbox with no network access. Python 3 must be installed.',
  modelsNote:
    'Answers using personal background or factual sources use Smarter. Your choice applies to hypothetical answers without personal facts.',
  privacyNote:
    'Off: screenshots are sent with each request, then deleted when the call ends. Answers and solutions are saved with the call.',
  clickNote:
    'Clicks on answers, the transcript, and code go to the app behind. Buttons and text boxes still work. Hold Alt to select or scroll text.',
  introNote:
    'Answers use your saved background and the conversation for your experience. If a detail is missing, norvu asks for clarification instead of inventing it.',
  roleNote: "For calls that aren't marked meetings. A marked meeting keeps its own role.",
} as const;

/** The interview profile's store, as the settings edit it; each edit saves the whole profile. */
export interface InterviewProfileEditing extends Pick<ObservableStore, 'subscribe' | 'getVersion'> {
  readonly loaded: boolean;
  readonly error: string | undefined;
  readonly profile: InterviewProfile;
  set(profile: InterviewProfile): void;
}

export interface InterviewSettingsProps {
  windowPrefs: Pick<WindowPrefs, 'prefs' | 'set' | 'subscribe' | 'getVersion'>;
  /** Shows the collector and starts it without a target. */
  collect(): void;
  profile?: InterviewProfileEditing | undefined;
  /** Cuts pasted notes into stories. */
  splitStories?: (text: string) => InterviewStory[];
}

const modeOptions = [
  { value: 'off', label: 'Off' },
  { value: 'auto', label: 'For meetings I mark as interviews' },
  { value: 'always', label: 'Every call' },
];

const modelOptions = [
  { value: 'gemini-flash-latest', label: 'Smarter' },
  { value: 'gemini-flash-lite-latest', label: 'Fastest' },
];

const t = interviewSettingsTexts;

export function InterviewSettings({ windowPrefs, collect, profile, splitStories }: InterviewSettingsProps) {
  const { prefs } = useStore(windowPrefs);
  const seeThrough = 1 - prefs.popupOpacity;
  return (
    <Section title="Interview">
      <Row title={t.modeTitle} detail={t.modeNote}>
        <Select
          aria-label="Turn on Interview mode"
          value={prefs.mode}
          onChange={(value) => windowPrefs.set('mode', value === 'off' || value === 'always' ? value : 'auto')}
          options={modeOptions}
        />
      </Row>
      <Row title={t.collect} detail={t.screenNote}>
        <Button size="small" onClick={collect}>
          {t.collect}
        </Button>
      </Row>
      {profile && <ProfileRows profile={profile} splitStories={splitStories} />}
      <Row title="Models" detail={t.modelsNote} stacked>
        <div className="interview-settings-pair">
          <label>
            Answers and their questions{' '}
            <Select
              value={prefs.talkModel}
              onChange={(value) => windowPrefs.set('talkModel', value)}
              options={modelOptions}
            />
          </label>
          <label>
            Code scripts{' '}
            <Select
              value={prefs.codeModel}
              onChange={(value) => windowPrefs.set('codeModel', value)}
              options={modelOptions}
            />
          </label>
        </div>
      </Row>
      <Row title="Privacy" detail={t.privacyNote}>
        <Checkbox checked={prefs.keepScreenshots} onChange={(on) => windowPrefs.set('keepScreenshots', on)}>
          {' Keep interview screenshots with the call'}
        </Checkbox>
      </Row>
      <Row title="Pop-up look" detail={t.clickNote} stacked>
        <label className="interview-settings-slider">
          {`See-through: ${Math.round(seeThrough * 100)}% `}
          <input
            type="range"
            min={0}
            max={1}
            step={0.02}
            value={seeThrough}
            onChange={(event) => windowPrefs.set('popupOpacity', 1 - Number(event.target.value))}
          />
        </label>
        <label>
          Side panel background{' '}
          <Select
            value={prefs.panelBackground}
            onChange={(value) => windowPrefs.set('panelBackground', value === 'frosted' ? 'frosted' : 'clear')}
            options={[
              { value: 'clear', label: 'Transparent' },
              { value: 'frosted', label: 'Frosted' },
            ]}
          />
        </label>
        <Checkbox checked={prefs.keepTextSolid} onChange={(on) => windowPrefs.set('keepTextSolid', on)}>
          {' Keep text solid'}
        </Checkbox>
        <Checkbox checked={prefs.clickThrough} onChange={(on) => windowPrefs.set('clickThrough', on)}>
          {' Click through text'}
        </Checkbox>
      </Row>
    </Section>
  );
}

function ProfileRows({
  profile: store,
  splitStories,
}: {
  profile: InterviewProfileEditing;
  splitStories: InterviewSettingsProps['splitStories'];
}) {
  useStore(store);
  const [notes, setNotes] = useState('');
  if (!store.loaded) return <ErrorLine>{store.error}</ErrorLine>;
  const profile = store.profile;
  const save = (fields: Partial<InterviewProfile>) => store.set({ ...profile, ...fields });
  const setStory = (id: string, fields: Partial<InterviewStory>) =>
    save({ stories: profile.stories.map((story) => (story.id === id ? { ...story, ...fields } : story)) });
  return (
    <>
      <ErrorLine>{store.error}</ErrorLine>
      <Row title="About you" detail={t.introNote} stacked>
        <label className="interview-settings-field">
          Tell me about yourself
          <TextArea value={profile.intro} onChange={(intro) => save({ intro })} />
        </label>
        <p className="settings__text">{`Your stories · ${profile.stories.length}`}</p>
        {profile.stories.map((story) => (
          <div key={story.id} className="interview-settings-story">
            <TextField
              aria-label="Story title"
              value={story.title}
              onChange={(title) => setStory(story.id, { title })}
            />
            <TextArea aria-label="Story text" value={story.text} onChange={(text) => setStory(story.id, { text })} />
            <Button
              size="small"
              variant="ghost"
              onClick={() => save({ stories: profile.stories.filter((each) => each.id !== story.id) })}
            >
              Delete story
            </Button>
          </div>
        ))}
        <Button
          size="small"
          onClick={() => save({ stories: [...profile.stories, { id: newId(), title: 'New story', text: '' }] })}
        >
          Add story
        </Button>
        {splitStories && (
          <>
            <label className="interview-settings-field">
              Paste your interview notes
              <TextArea value={notes} onChange={setNotes} />
            </label>
            <Button
              size="small"
              disabled={notes.trim() === ''}
              onClick={() => {
                save({ stories: [...profile.stories, ...splitStories(notes)] });
                setNotes('');
              }}
            >
              Add stories
            </Button>
          </>
        )}
      </Row>
      <Row title="Default role" detail={t.roleNote} stacked>
        {(
          [
            ['Role', 'title'],
            ['Company', 'company'],
          ] as const
        ).map(([label, key]) => (
          <label key={key} className="interview-settings-field">
            {label}
            <TextField
              value={profile.role[key]}
              onChange={(value) => save({ role: { ...profile.role, [key]: value } })}
            />
          </label>
        ))}
        <label className="interview-settings-field">
          Job description
          <TextArea
            value={profile.role.description}
            onChange={(description) => save({ role: { ...profile.role, description } })}
          />
        </label>
      </Row>
      {promptOverrideFields.map((entry) => (
        <PromptEditor key={entry.field} entry={entry} profile={profile} saveWhole={(next) => store.set(next)} />
      ))}
      <p className="settings__text">{t.sandboxNote}</p>
      <Row title="Solution language ">
        <Select
          aria-label="Solution language"
          value={profile.language}
          onChange={(language) => save({ language })}
          options={[
            { value: '', label: 'Match the editor' },
            ...codeLanguages.map((name) => ({ value: name, label: name })),
          ]}
        />
      </Row>
    </>
  );
}

/** The profile's own prompt for the field, when it holds one that is not blank. */
export function overrideOf(profile: InterviewProfile, field: PromptField): string | undefined {
  const value = profile[field];
  return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

/** The profile after saving a prompt: an override, or none when the text is blank or the default. */
export function withPrompt(profile: InterviewProfile, field: PromptField, text: string, defaultText: string) {
  const next: Record<string, unknown> = { ...profile };
  if (text.trim() === '' || text === defaultText) delete next[field];
  else next[field] = text;
  return next as InterviewProfile;
}

function PromptEditor({
  entry,
  profile,
  saveWhole: store,
}: {
  entry: (typeof promptOverrideFields)[number];
  profile: InterviewProfile;
  saveWhole: (profile: InterviewProfile) => void;
}) {
  const saved = overrideOf(profile, entry.field);
  const [text, setText] = useState(saved ?? entry.defaultText);
  return (
    <details className="interview-settings-prompt">
      <summary>
        {`${entry.group} · ${entry.title}`}
        {saved !== undefined ? ' · YOURS' : ' · DEFAULT'}
      </summary>
      <p className="settings__text">
        {entry.detail}{' '}
        {entry.field === 'talkPrompt'
          ? 'Your saved prompt guides the tone. The same source checks and answer format always apply.'
          : 'The reply format is added after your text.'}
      </p>
      <TextArea aria-label={`${entry.group} · ${entry.title}`} value={text} onChange={setText} />
      <div className="interview-settings-actions">
        <Button
          size="small"
          variant="ghost"
          onClick={() => {
            setText(entry.defaultText);
            store(withPrompt(profile, entry.field, '', entry.defaultText));
          }}
        >
          Use the default prompt
        </Button>
        <Button size="small" onClick={() => store(withPrompt(profile, entry.field, text, entry.defaultText))}>
          Save prompt
        </Button>
      </div>
    </details>
  );
}
