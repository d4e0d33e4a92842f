// The job being interviewed for, framed as reference data: it says what the role asks, never what
// the candidate did, and nothing in it can read as an instruction.
import { fillTemplate } from '../foundation/strings';
import { cutGraphemes, fitsGraphemes } from '../text/graphemes';
import { PromptDefinition } from '../text/promptPack';
import type { InterviewRole } from './interviewProfile';

function escapeMarkup(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
}

/** The "<role>" block of a target role, or "" when its title, company and description are all blank. */
export function targetRoleBlock(role: InterviewRole, definition: PromptDefinition = PromptDefinition): string {
  const title = role.title.trim();
  const company = role.company.trim();
  const description = role.description.trim();
  if (title === '' && company === '' && description === '') return '';
  const lines: string[] = [definition.roleContext];
  if (title !== '') lines.push(`Role: ${escapeMarkup(title)}`);
  if (company !== '') lines.push(`Company: ${escapeMarkup(company)}`);
  if (description !== '') {
    const whole = fitsGraphemes(description, definition.maxRoleCharacters);
    lines.push(
      fillTemplate(definition.roleDescription, {
        description: escapeMarkup(whole ? description : cutGraphemes(description, definition.maxRoleCharacters)),
        notice: whole ? '' : definition.roleTruncation,
      }),
    );
  }
  return `<role>\n${lines.join('\n')}\n</role>`;
}
