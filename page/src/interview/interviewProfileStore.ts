// The interview profile of the data folder's "interview.json": read once, written whole through one
// chain of saves, and kept from being written over while unread or while an account switch runs.
import { z } from 'zod';
import type { Adapter } from '../foundation/adapterTypes';
import { INTERVIEW_PROFILE_FILE } from '../library/record';
import { AccountFileStore } from './accountFileStore';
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

export class InterviewProfileStore extends AccountFileStore {
  profile: InterviewProfile = emptyInterviewProfile;

  constructor(private readonly files: StoreFiles) {
    super();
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

  protected clear(): void {
    this.profile = emptyInterviewProfile;
  }

  protected async read(): Promise<() => void> {
    let profile: InterviewProfile | undefined;
    try {
      const text = await this.files.readText(INTERVIEW_PROFILE_FILE);
      profile = text === undefined ? emptyInterviewProfile : parseProfile(text);
    } catch {
      profile = undefined;
    }
    return () => {
      if (profile) {
        this.profile = profile;
        this.loaded = true;
        this.error = undefined;
      } else this.error = profileTexts.readFailed;
    };
  }
}
