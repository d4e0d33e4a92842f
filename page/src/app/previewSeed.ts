// The browser preview's sample data: three saved calls, the "Sales" pack and its answer cards,
// written into the in-memory data folder when the page loads, before any store reads a file.
import { addDays, startOfDay } from '../foundation/dates';
import { newId } from '../foundation/ids';
import type { MemoryFiles } from '../foundation/memoryFiles';
import { sampleUser } from '../foundation/preview/samples';
import { type AnswerCard, serializeCards, TEMPLATE_FILES } from '../library/knowledge';
import {
  type Attendee,
  callJsonPath,
  type CallLine,
  type CallRecord,
  type CallSummary,
  DEFAULT_PACK,
  newCall,
  packCardsPath,
  packFilePath,
} from '../library/record';
import { serializeCall } from '../library/calls';

const MINUTE = 60_000;
const me: Attendee = { ...sampleUser, isMe: true };

function at(day: Date, hours: number, minutes: number): Date {
  const date = new Date(day);
  date.setHours(hours, minutes, 0, 0);
  return date;
}

function lines(start: Date, script: [CallLine['speaker'], string, number][]): CallLine[] {
  return script.map(([speaker, text, seconds]) => ({ speaker, text, at: new Date(start.getTime() + seconds * 1000) }));
}

function shortSummary(start: Date, minutes: number, overview: string, point: string): CallSummary {
  return {
    overview,
    keyPoints: [point],
    decisions: [],
    actionItems: [],
    followUps: [],
    generatedAt: new Date(start.getTime() + (minutes + 1) * MINUTE),
  };
}

function discoveryCall(now: Date): CallRecord {
  const today = startOfDay(now);
  const start = at(now.getHours() >= 14 ? today : addDays(today, -1), 14, 0);
  const dana: Attendee = { name: 'Dana Kim', email: 'dana@acme.example', isMe: false };
  const sam: Attendee = { name: 'Sam Ortiz', email: 'sam@acme.example', isMe: false };
  const summary: CallSummary = {
    overview:
      'Discovery call with Acme. Their support team loses hours to manual call notes; they want a two-week pilot on their own data before committing.',
    keyPoints: [
      'About forty people take customer calls every day.',
      'Notes live in three places today, so follow-ups slip.',
      'Security review needs the data-handling summary first.',
    ],
    decisions: ['Run a two-week pilot with the support team.', 'Dana owns the pilot on the Acme side.'],
    actionItems: [
      { id: newId(), text: 'Send the pilot plan and pricing for forty seats', owner: 'me', due: 'Fri', done: false },
      { id: newId(), text: 'Share the data-handling summary with security', owner: 'me', due: 'Thu', done: false },
      { id: newId(), text: 'Pick five pilot users', owner: 'Dana', due: 'Mon', done: false },
      { id: newId(), text: 'Book the pilot kickoff', owner: 'Sam', due: 'Next week', done: true },
    ],
    followUps: ['Confirm the kickoff date', 'Ask who signs off on the budget'],
    followUpEmail:
      'Hi Dana, thanks for the time today. As promised, the pilot plan and pricing for forty seats are attached. Could you pick five pilot users by Monday? Best, Alex',
    coaching: {
      wentWell: ['You let Dana describe the problem before showing anything.'],
      improve: [
        {
          moment: 'When pricing came up',
          suggestion: 'Anchor on the pilot before naming a number.',
          betterLine: 'Let us prove it in two weeks first; then pricing is an easy talk.',
        },
        { moment: 'Near the end', suggestion: 'Agree on the next meeting before hanging up.' },
      ],
      missedQuestions: ['Who else has to approve the purchase?'],
      nextTime: ['Confirm the decision maker early.', 'Send the recap within the hour.'],
    },
    generatedAt: new Date(start.getTime() + 33 * MINUTE),
  };
  return newCall({
    title: 'Acme discovery call',
    startedAt: start,
    endedAt: new Date(start.getTime() + 32 * MINUTE),
    app: 'Zoom',
    event: {
      id: 'preview-past-acme',
      title: 'Acme discovery call',
      start,
      end: new Date(start.getTime() + 30 * MINUTE),
      attendees: [me, dana, sam],
      meetingURL: 'https://meet.example.com/acme-discovery',
    },
    brief: 'First call with Acme. Learn how their support team takes notes today and book a pilot.',
    persona: 'Discovery',
    pack: DEFAULT_PACK,
    template: 'Sales discovery',
    lines: lines(start, [
      ['them', 'Thanks for making the time. Our support team is drowning in call notes.', 20],
      ['you', 'Happy to help. How do they take notes today?', 48],
      ['them', 'By hand, in three different tools, and half of it never gets written down.', 75],
      ['you', 'So follow-ups slip when the notes are missing.', 110],
      ['them', 'Exactly. How does the pilot work if we try it?', 150],
      ['you', 'Two weeks on your own calls, and we set it up together in the first session.', 190],
      ['them', 'And what would it cost for about forty people?', 240],
      ['you', 'Let me send pricing for forty seats with the pilot plan today.', 290],
    ]),
    suggestions: [
      {
        at: new Date(start.getTime() + 152_000),
        prompt: 'How does the pilot work if we try it?',
        say: 'We run a two-week pilot on your own calls and set it up together in the first session.',
        notes: ['The pilot includes onboarding for up to ten users.'],
        sources: ['product.md'],
      },
      {
        at: new Date(start.getTime() + 242_000),
        prompt: 'And what would it cost for about forty people?',
        say: 'Let me confirm the exact price for forty seats and send it over today.',
        notes: ['Pricing depends on seats and plan.'],
        sources: ['product.md', 'objections.md'],
      },
    ],
    notes:
      '- Support team of ~40, notes in three tools\n- Wants a two-week pilot on their own data\n- Security review needs our data-handling summary',
    summary,
  });
}

function standupCall(now: Date): CallRecord {
  const start = at(addDays(startOfDay(now), -1), 10, 30);
  return newCall({
    title: 'Quick sync with Jo',
    startedAt: start,
    endedAt: new Date(start.getTime() + 6 * MINUTE),
    lines: lines(start, [
      ['them', 'Can we move the Globex intro to tomorrow morning?', 15],
      ['you', 'Sure, half past nine works for me.', 40],
    ]),
    summary: shortSummary(start, 6, 'Moved the Globex intro to tomorrow at 9:30.', 'The intro call is now tomorrow.'),
  });
}

function renewalCall(now: Date): CallRecord {
  const start = at(addDays(startOfDay(now), -5), 16, 15);
  const lee: Attendee = { name: 'Lee Brand', email: 'lee@initech.example', isMe: false };
  return newCall({
    title: 'Initech renewal check-in',
    startedAt: start,
    endedAt: new Date(start.getTime() + 25 * MINUTE),
    event: {
      id: 'preview-past-initech',
      title: 'Initech renewal check-in',
      start,
      end: new Date(start.getTime() + 30 * MINUTE),
      attendees: [me, lee],
    },
    lines: lines(start, [
      ['them', 'We are happy so far. The renewal is on my desk this month.', 30],
      ['you', 'Great. I will send the renewal terms this week.', 65],
    ]),
    summary: shortSummary(
      start,
      25,
      'Initech is happy and plans to renew this month.',
      'Lee expects the renewal terms this week.',
    ),
  });
}

const SAMPLE_PRODUCT = [
  '# Product',
  '',
  'norvu listens to your calls, suggests what to say, and writes the notes after.',
  '',
  '## Pilot',
  '',
  '- Two weeks on your own calls, set up together in the first session.',
  '- Onboarding for up to ten users is included.',
  '- At the end you get a report of time saved and follow-ups sent.',
].join('\n');

/** Writes the sample calls, the "Sales" pack and its cards into the preview's data folder. */
export function seedPreviewFiles(files: MemoryFiles, now = new Date()): void {
  const calls = [discoveryCall(now), standupCall(now), renewalCall(now)];
  for (const call of calls) files.seed(callJsonPath(call.id), serializeCall(call));

  for (const template of TEMPLATE_FILES) {
    const text = template.name === 'product.md' ? SAMPLE_PRODUCT : template.text;
    files.seed(packFilePath(DEFAULT_PACK, template.name), text);
  }
  const [first] = calls;
  const cards: AnswerCard[] = [
    {
      id: newId(),
      question: 'How does the pilot work?',
      alternates: ['Can we try it first?'],
      answer: 'Two weeks on your own calls. We set it up together in the first session.',
      source: 'product.md',
    },
  ];
  if (first) {
    cards.push({
      id: newId(),
      question: 'What would it cost for forty people?',
      alternates: [],
      answer: 'Pricing depends on seats and plan; I will send the exact number for your team today.',
      source: 'Calls',
      status: 'suggested',
      fromCallID: first.id,
      askedAt: first.lines[4]?.at ?? first.startedAt,
    });
  }
  files.seed(packCardsPath(DEFAULT_PACK), serializeCards(cards));
}
