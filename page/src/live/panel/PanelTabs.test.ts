import { describe, expect, it } from 'vitest';
import type { PanelLine } from './panelState';
import { talkShare } from './PanelTabs';

const said = (speaker: 'you' | 'them', finalText: string, volatileText = ''): PanelLine => ({
  id: `${speaker}${finalText.length}`,
  speaker,
  finalText,
  volatileText,
  isQuestion: false,
});
const words = (count: number, gap = ' ') => Array.from({ length: count }, () => 'word').join(gap);

describe('talkShare', () => {
  it.each([
    ['under 40 words in all', [said('you', words(20)), said('them', words(19))], undefined],
    ['final and volatile text both count', [said('you', words(20), words(10)), said('them', words(10))], 75],
    [
      'any white space splits, runs of it count once',
      [said('you', words(30, '\u00a0\n  ')), said('them', ` ${words(10, '\t')} `)],
      75,
    ],
    ['a share rounds to whole percent', [said('you', words(2)), said('them', words(38))], 5],
  ])('%s', (_name, lines, share) => {
    expect(talkShare(lines)).toBe(share);
  });
});
