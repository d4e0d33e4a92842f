// The note templates a call can name (through a brief or in the side panel): the headings its key
// points are written under, and what the notes should pay attention to.

export interface NoteTemplate {
  readonly name: string;
  readonly headings: readonly string[];
  readonly focus: string;
}

export const noteTemplates: readonly NoteTemplate[] = [
  {
    name: 'Sales discovery',
    headings: ['Pain', 'Current process', 'Budget', 'Decision makers', 'Timeline', 'Competition', 'Next steps'],
    focus: 'Quantify the pain where they did. Note who decides and who else must approve, and any objection raised.',
  },
  {
    name: 'Job interview',
    headings: ['Role', 'Questions asked', 'How I answered', 'Signals', 'Their concerns', 'Next steps'],
    focus:
      'Capture each question they asked and the gist of the answer, and anything that sounded like a concern or a strong signal.',
  },
  {
    name: '1:1',
    headings: ['Updates', 'Blockers', 'Decisions', 'Feedback', 'Priorities'],
    focus: "Keep feedback in the giver's words. Separate what was decided from what was only discussed.",
  },
  {
    name: 'User research',
    headings: ['Who they are', 'Workflow', 'Pain points', 'Quotes', 'Feature requests', 'Surprises'],
    focus: 'Keep quotes verbatim with who said them. Note what they do today, not only what they say they want.',
  },
  {
    name: 'Investor',
    headings: ['Their thesis', 'Questions asked', 'Concerns', 'Interest level', 'Asks', 'Next steps'],
    focus: 'Note every metric they probed and any diligence request.',
  },
];

export function noteTemplate(name: string | undefined): NoteTemplate | undefined {
  return name === undefined ? undefined : noteTemplates.find((template) => template.name === name);
}
