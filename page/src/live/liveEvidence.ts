// The evidence a live suggestion is grounded in: the user's profile, the call's context, the approved
// answer card for the question, and the pack's own documents.
import { attendeeName } from '../foundation/strings';
import { type AnswerCard, isUntouchedTemplate, type KnowledgePack, matchApprovedCard } from '../library/knowledge';
import type { CalendarEvent } from '../library/record';
import { fitSources, type EvidenceInput, type EvidenceSource } from '../model/evidenceInput';
import { cutGraphemes } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';

/** What a "now" trigger asks: there is no question of its own. */
export const NOW_QUESTION = 'What should I say next in the current conversation?';

export interface EvidenceCallContext {
  readonly persona?: { readonly instructions?: string } | undefined;
  /** What the call is about and what the user wants. */
  readonly brief: string;
  readonly event?: CalendarEvent | undefined;
  /** The "About the user" text. */
  readonly profile: string;
}

export interface EvidenceTrigger {
  readonly kind: string;
  readonly text?: string;
}

const nonBlank = (texts: readonly (string | undefined)[]): string[] =>
  texts.map((text) => text?.trim() ?? '').filter((text) => text !== '');

/** The call's brief and calendar event as lines of text, each only when it says something. */
export function callContextText(context: EvidenceCallContext, definition: PromptDefinition = PromptDefinition): string {
  const lines: string[] = [];
  const brief = context.brief.trim();
  if (brief !== '') lines.push(`What this call is about and what the user wants: ${brief}`);
  const event = context.event;
  if (event) {
    if (event.title.trim() !== '') lines.push(`Calendar event: ${event.title}`);
    const others = event.attendees.filter((attendee) => !attendee.isMe).map(attendeeName);
    if (others.length > 0) lines.push(`With: ${others.join(', ')}`);
    const notes = event.notes?.trim() ?? '';
    if (notes !== '') {
      lines.push(`Event notes: ${cutGraphemes(notes, definition.evidenceSelection.maxEventNotesCharacters)}`);
    }
  }
  return lines.join('\n');
}

/** The fitted evidence input of a live suggestion (conversation: the transcript's recent text). */
export function liveEvidence(
  pack: KnowledgePack,
  context: EvidenceCallContext,
  conversation: string,
  trigger: EvidenceTrigger,
  cards: readonly AnswerCard[],
  definition: PromptDefinition = PromptDefinition,
): EvidenceInput {
  const question = trigger.kind === 'now' ? NOW_QUESTION : (trigger.text ?? '');
  const sources: EvidenceSource[] = [
    { id: 'about-user', title: 'About the user', kind: 'about-user', text: context.profile.trim() },
    { id: 'call-context', title: 'Call context', kind: 'call-context', text: callContextText(context, definition) },
  ];
  const card = matchApprovedCard(question, cards)?.item;
  if (card) {
    sources.push({
      id: 'approved-card',
      title: `${pack.name} saved answer`,
      kind: 'approved-card',
      text: nonBlank([card.question, card.answer, card.note]).join('\n'),
    });
  }
  pack.files.forEach((file, index) => {
    if (isUntouchedTemplate(file)) return;
    sources.push({ id: `document-${index}`, title: file.name, kind: 'document', text: file.text.trim() });
  });
  return fitSources(
    {
      question,
      conversation,
      sources: sources.filter((source) => source.text !== ''),
      preferences: nonBlank([pack.instructions, context.persona?.instructions]).join('\n\n'),
    },
    definition,
  );
}
