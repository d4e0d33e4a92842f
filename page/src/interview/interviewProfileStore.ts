// The interview profile of the data folder's "interview.json": read once, written whole through one
// chain of saves, and kept from being written over while unread or while an account switch runs.
import { z } from 'zod';
import type { Adapter } from '../foundation/adapterTypes';
import { ObservableStore } from '../foundation/store';
import { INTERVIEW_PROFILE_FILE } from '../library/dataLayout';
import { emptyInterviewProfile, type InterviewProfile } from './interviewProfile';

export const profileTexts = {
  readFailed: "Couldn't read your interview profile.",
  saveFailed: "Couldn't save your interview profile.",
} as const;

const texts = z.array(z.string()).nullish();
const prompt = z.string().nullish();

/** The file's check; keys Norvu does not know pass through and are written back. */
const ProfileFile = z
  .object({
    intro: z.string(),
    stories: z.array(z.object({ id: z.string(), title: z.string(), text: z.string(), tags: texts }).passthrough()),
    role: z.object({ title: z.string(), company: z.string(), description: z.string() }).passthrough(),
    language: z.string(),
    voiceReferenceIDs: texts,
    talkPrompt: prompt,
    codePrompt: prompt,
    questionsPrompt: prompt,
    wordForWordPrompt: prompt,
    chatPrompt: prompt,
  })
  .passthrough();

export function parseProfile(text: string): InterviewProfile {
  return ProfileFile.parse(JSON.parse(text)) as InterviewProfile;
}

export type StoreFiles = Pick<Adapter, 'readText' | 'writeText'>;

/**
 * One chain of whole-file writes, in the order of the changes; a failed write does not stop the
 * next. Shared by the interview stores.
 */
export class SaveChain {
  private last: Promise<void> = Promise.resolve();

  then(write: () => Promise<void>, done: (error: unknown) => void): void {
    this.last = this.last.then(write).then(
      () => done(undefined),
      (error: unknown) => done(error ?? new Error('write failed')),
    );
  }

  /** Resolves once every write asked for so far has ended. */
  settled(): Promise<void> {
    return this.last;
  }
}

export class InterviewProfileStore extends ObservableStore {
  profile: InterviewProfile = emptyInterviewProfile;
  loaded = false;
  error: string | undefined;
  private loading: Promise<void> | undefined;
  // A load started before a suspend or reload must not mark the store loaded afterwards.
  private generation = 0;
  private readonly saves = new SaveChain();

  constructor(private readonly files: StoreFiles) {
    super();
  }

  /** Loads once; later calls share the first load. */
  load(): Promise<void> {
    this.loading ??= this.read(this.generation);
    return this.loading;
  }

  /** Replaces the profile and saves it; refused while the store is not loaded. */
  set(profile: InterviewProfile): void {
    if (!this.loaded) return;
    this.profile = profile;
    const text = JSON.stringify(profile, null, 2);
    this.changed();
    this.saves.then(
      () => this.files.writeText(INTERVIEW_PROFILE_FILE, text),
      (error) => {
        this.error = error === undefined ? undefined : profileTexts.saveFailed;
        this.changed();
      },
    );
  }

  /** Refuses edits from now on and waits for the saves in progress. */
  async suspend(): Promise<void> {
    this.generation += 1;
    this.loaded = false;
    this.loading = undefined;
    this.changed();
    await this.saves.settled();
  }

  /** The empty profile, then a fresh load (after an account switch). */
  reload(): Promise<void> {
    this.generation += 1;
    this.profile = emptyInterviewProfile;
    this.error = undefined;
    this.loaded = false;
    this.loading = undefined;
    this.changed();
    return this.load();
  }

  private async read(generation: number): Promise<void> {
    let profile: InterviewProfile | undefined;
    try {
      const text = await this.files.readText(INTERVIEW_PROFILE_FILE);
      profile = text === undefined ? emptyInterviewProfile : parseProfile(text);
    } catch {
      profile = undefined;
    }
    if (generation !== this.generation) return;
    if (profile) {
      this.profile = profile;
      this.loaded = true;
      this.error = undefined;
    } else this.error = profileTexts.readFailed;
    this.changed();
  }
}
