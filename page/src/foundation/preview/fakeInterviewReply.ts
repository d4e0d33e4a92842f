// The preview's canned answers to the interview copilot's prompts, one per reply format, told
// apart by the format's own lines in the system text.

import type { FakeReplyRule } from './fakeReplyRule';

/** The collector's page reading: one page of the function the code guide solves with. */
export const fakeRepoPagesRule: FakeReplyRule = (system) =>
  system.startsWith('Read each screenshot as a page of source code.')
    ? JSON.stringify([
        { path: 'src/example.py', firstLine: 1, lines: ['def count_distinct(values):', '    return len(set(values))'] },
      ])
    : undefined;

/** The interview's code guide, in its marker format. */
export const fakeCodeGuideRule: FakeReplyRule = (system) =>
  system.includes('@@SAYFIRST')
    ? [
        '@@LANGUAGE python',
        '@@SAYFIRST',
        "I'll put the values in a set and return its size, which takes one pass over the list.",
        '@@WALKTHROUGH',
        'A set keeps one copy of each value, so its size is the number of distinct values.',
        '@@FILE solution.py',
        'def count_distinct(values):',
        '    return len(set(values))',
        '@@SCRIPT',
        'I would build a set from the list and return how many values it holds.',
        '@@END',
      ].join('\n')
    : undefined;

/** The interview's behavioural answer. */
export const fakeTalkRule: FakeReplyRule = (system) =>
  system.includes('CONCISE:')
    ? [
        "CONCISE: I'd start by asking what the team needs most, then pick the smallest change that helps.",
        "MORE: I'd check that choice against what users actually report. Then I'd ship it and measure the result.",
        'KIND: general',
        'STORY: none',
        'SUMMARY:',
        'EXPANDED:',
      ].join('\n')
    : undefined;

/** The interview's spoken answer, of the code and chat tabs. */
export const fakeSpokenRule: FakeReplyRule = (system) =>
  system.includes('POINTS:') && system.includes('MORE:')
    ? [
        "SAY: I'd keep the set-based count, since it reads every value once and stays linear.",
        "MORE: Sorting first would also work. It costs n log n, so I'd only pick it if memory were tight.",
        'POINTS:',
      ].join('\n')
    : undefined;
