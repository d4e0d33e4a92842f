// The evidence of a behavioural or chat answer: the candidate's background, the target role and the
// stories that fit the question, fitted into the evidence budgets.
import { fitSources, type EvidenceInput, type EvidenceSource } from '../model/evidenceInput';
import { words } from '../foundation/strings';
import { PromptDefinition } from '../text/promptPack';
import type { InterviewProfile } from './interviewProfile';
import { targetRoleBlock } from './roleBlock';
import { rankStories, storyContext } from './storyRanking';

const TITLE_WORDS = 6;

/** A story's title, else the start of its text. */
export function storyTitle(story: { title: string; text: string }): string {
  const title = story.title.trim();
  if (title !== '') return title;
  const all = words(story.text);
  return all.length > TITLE_WORDS ? `${all.slice(0, TITLE_WORDS).join(' ')}…` : all.join(' ');
}

interface ProfileNote {
  title?: unknown;
  text?: unknown;
}

/** Notes, where a profile carries them: titled texts offered as evidence after the stories. */
function profileNotes(profile: InterviewProfile): { title: string; text: string }[] {
  const notes = Array.isArray(profile.notes) ? (profile.notes as ProfileNote[]) : [];
  return notes.map((note) => ({
    title: typeof note?.title === 'string' ? note.title : '',
    text: typeof note?.text === 'string' ? note.text : '',
  }));
}

/**
 * The fitted evidence input of an interview answer. extraContext (the previous question) and the
 * conversation choose the stories beside the question; taskContext goes along when given.
 */
export function interviewEvidence(
  profile: InterviewProfile,
  question: string,
  conversation: string,
  preferences: string,
  definition: PromptDefinition = PromptDefinition,
  extraContext = '',
  taskContext?: string,
): EvidenceInput {
  const sources: EvidenceSource[] = [
    { id: 'candidate-intro', title: 'Candidate background', kind: 'candidate', text: profile.intro.trim() },
    { id: 'target-role', title: 'Target role', kind: 'target-role', text: targetRoleBlock(profile.role, definition) },
  ];
  const context = storyContext(extraContext, conversation, definition);
  for (const index of rankStories(profile.stories, question, context, definition)) {
    const story = profile.stories[index];
    if (!story) continue;
    sources.push({ id: `story-${index}`, title: storyTitle(story), kind: 'story', text: story.text.trim() });
  }
  profileNotes(profile).forEach((note, index) => {
    if (note.text.trim() === '') return;
    sources.push({ id: `note-${index}`, title: note.title.trim(), kind: 'note', text: note.text.trim() });
  });
  const input: EvidenceInput = {
    question,
    conversation,
    sources: sources.filter((source) => source.text !== ''),
    preferences,
  };
  if (taskContext !== undefined) input.taskContext = taskContext;
  return fitSources(input, definition);
}
