// "transcript.md": a readable export rebuilt from the record on every save, never read back.
import { monthNames, pad2 } from '../../foundation/dates';
import { attendeeName, coachingEmpty } from '../../foundation/strings';
import { callDuration, type CallRecord, type Coaching, otherAttendees } from '../record';

function clock24(d: Date): string {
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}

function dateLine(record: CallRecord): string {
  const d = record.startedAt;
  const hour12 = d.getHours() % 12 === 0 ? 12 : d.getHours() % 12;
  const half = d.getHours() < 12 ? 'AM' : 'PM';
  const minutes = Math.max(1, Math.round(callDuration(record) / 60));
  let line =
    `${monthNames[d.getMonth()]} ${d.getDate()}, ${d.getFullYear()} at ${hour12}:${pad2(d.getMinutes())} ${half}` +
    ` · ${minutes} min`;
  if (record.app !== undefined) line += ` · ${record.app}`;
  return line;
}

const bullets = (items: string[]): string => items.map((i) => `- ${i}`).join('\n');

function section(heading: string, items: string[]): string {
  return items.length > 0 ? `## ${heading}\n\n${bullets(items)}\n\n` : '';
}

function coachingList(heading: string, items: string[]): string {
  return items.length > 0 ? `**${heading}**\n\n${bullets(items)}\n\n` : '';
}

function coachingBlock(c: Coaching): string {
  let md = '## Coaching\n\n' + coachingList('What went well', c.wentWell);
  if (c.improve.length > 0) {
    md += '**What to improve**\n\n';
    for (const entry of c.improve) {
      md += `- ${entry.moment} → ${entry.suggestion}\n`;
      if (entry.betterLine !== undefined) md += `  > "${entry.betterLine}"\n`;
    }
    md += '\n';
  }
  return md + coachingList('Questions left unanswered', c.missedQuestions) + coachingList('Next time', c.nextTime);
}

export function callMarkdown(record: CallRecord): string {
  let md = `# ${record.title}\n\n${dateLine(record)}\n\n`;
  const others = otherAttendees(record);
  if (others.length > 0) md += `With: ${others.map(attendeeName).join(', ')}\n\n`;
  if (record.brief !== '') md += `**Intent:** ${record.brief}\n\n`;

  const s = record.summary;
  if (s) {
    md += `## Summary\n\n${s.overview}\n\n`;
    md += section('Key points', s.keyPoints) + section('Decisions', s.decisions);
    if (s.actionItems.length > 0) {
      md += '## Action items\n\n';
      for (const item of s.actionItems) {
        md += `- [${item.done ? 'x' : ' '}] ${item.text}`;
        if (item.owner !== undefined) md += ` (${item.owner})`;
        if (item.due !== undefined) md += `, due ${item.due}`;
        md += '\n';
      }
      md += '\n';
    }
    md += section('Follow-ups', s.followUps);
    if (s.followUpEmail !== undefined) md += `## Follow-up email\n\n${s.followUpEmail}\n\n`;
    if (s.coaching && !coachingEmpty(s.coaching)) md += coachingBlock(s.coaching);
  }
  if (record.notes.trim() !== '') md += `## My notes\n\n${record.notes}\n\n`;

  md += '## Transcript\n\n';
  for (const line of record.lines) {
    md += `**${line.speaker === 'you' ? 'You' : 'Them'}** · ${clock24(line.at)}\n${line.text}\n\n`;
  }

  if (record.suggestions.length > 0) {
    md += "## norvu's suggestions\n\n";
    const inTime = [...record.suggestions].sort((a, b) => a.at.getTime() - b.at.getTime());
    for (const s of inTime) {
      md += `- ${clock24(s.at)}`;
      if (s.prompt !== undefined) md += `, for "${s.prompt}"`;
      md += `: ${s.say}\n`;
      for (const note of s.notes) md += `  - ${note}\n`;
    }
    md += '\n';
  }
  return md;
}
