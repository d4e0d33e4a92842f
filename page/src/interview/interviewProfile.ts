// What the interview copilot knows about the candidate: kept in the data folder's "interview.json"
// and shared by every interview. Its store reads and writes the file; the prompts and the evidence
// input read these fields.

/** The job being interviewed for, as the user typed it. */
export interface InterviewRole {
  readonly title: string;
  readonly company: string;
  readonly description: string;
}

/** A story of the candidate's, used as evidence of behavioural answers. */
export interface InterviewStory {
  readonly id: string;
  readonly title: string;
  readonly text: string;
  readonly tags?: readonly string[] | null;
}

export interface InterviewProfile {
  /** "Tell me about yourself": the candidate's background. */
  readonly intro: string;
  readonly stories: readonly InterviewStory[];
  /** The default target role, for calls that are not marked interviews. */
  readonly role: InterviewRole;
  /** Solution language; empty means the language of the interviewer's editor. */
  readonly language: string;
  readonly voiceReferenceIDs?: readonly string[] | null;
  /** Prompt overrides; absent, null or blank means the built-in default. */
  readonly talkPrompt?: string | null;
  readonly codePrompt?: string | null;
  readonly questionsPrompt?: string | null;
  readonly wordForWordPrompt?: string | null;
  readonly chatPrompt?: string | null;
  /** Keys Norvu does not know are kept as found and written back. */
  readonly [key: string]: unknown;
}

export const emptyInterviewRole: InterviewRole = { title: '', company: '', description: '' };

export const emptyInterviewProfile: InterviewProfile = {
  intro: '',
  stories: [],
  role: emptyInterviewRole,
  language: '',
};
