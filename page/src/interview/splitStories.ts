// Turns pasted interview notes into stories: headings, questions and labels after a blank line start
// a story; the lines under them are its text.
import { newId } from '../foundation/ids';
import type { InterviewStory } from './interviewProfile';

const EDGE = /^[\s–—\-•*:]+|[\s–—\-•*:]+$/gu;
const wordCount = (text: string): number => text.split(/\s+/u).filter((word) => word !== '').length;

function titleOf(line: string, afterBlank: boolean): string | undefined {
  if (line.startsWith('#')) {
    const title = line.replace(/^#+/u, '').trim();
    return title === '' ? undefined : title;
  }
  if ([...line].length > 160) return undefined;
  const core = line.replace(EDGE, '');
  if (core === '') return undefined;
  if (line.endsWith('?') && wordCount(core) <= 24) return core;
  if (line.endsWith(':') && afterBlank && wordCount(core) <= 10) return core;
  return undefined;
}

export function splitStories(text: string): InterviewStory[] {
  const stories: InterviewStory[] = [];
  let title: string | undefined;
  let lines: string[] = [];
  let afterBlank = true;

  const close = (): void => {
    const body = lines.join('\n').trim();
    if (title !== undefined) {
      if (title !== '' || body !== '') stories.push({ id: newId(), title, text: body });
    } else if (body !== '') {
      const words = body.split(/\s+/u).filter((word) => word !== '');
      const first = words.slice(0, 6).join(' ');
      stories.push({ id: newId(), title: words.length > 6 ? `${first}…` : first, text: body });
    }
  };

  for (const raw of text.split(/\r\n|\r|\n/u)) {
    if (raw.trim() === '') {
      afterBlank = true;
      if (lines.length > 0) lines.push('');
      continue;
    }
    const line = raw.trim();
    const heading = titleOf(line, afterBlank);
    if (heading !== undefined) {
      close();
      title = heading;
      lines = [];
    } else lines.push(line);
    afterBlank = false;
  }
  close();
  return stories;
}
