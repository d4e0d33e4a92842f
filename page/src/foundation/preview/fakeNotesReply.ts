// The preview's canned replies to the post-call notes and the answer-card prompts.
import type { FakeReplyRule } from './fakeReplyRule';

const notesReply = {
  title: 'Acme pilot scope and pricing',
  overview:
    'A discovery call with the Acme team about replacing their manual reporting. They liked the two-week pilot and asked about pricing for their team size. It ended with a pilot agreed in principle and a pricing follow-up owed by you.',
  keyPoints: [
    'Current process: reports are built by hand every Friday and take most of a day.',
    'Pilot: a two-week pilot on their own data, set up together in the first call.',
  ],
  decisions: ['Run a two-week pilot starting next week.'],
  actionItems: [
    { text: 'Send pricing for a team of twelve', owner: 'me', due: 'Fri' },
    { text: 'Share a sample export from the current tool', owner: 'them', due: null },
  ],
  followUps: ['Who else signs off on the pilot?'],
  followUpEmail:
    'Hi Dana,\n\nThanks for the time today. As agreed, we will start a two-week pilot on your own data next week. I will send pricing for a team of twelve by Friday, and it would help to get a sample export from your current tool.\n\nBest,\nAlex',
  coaching: {
    wentWell: ['You tied the pilot to their Friday reporting pain: "so Friday stops being report day".'],
    improve: [
      {
        moment: 'When they asked how much it costs, you moved on to features.',
        suggestion: 'Name when you will send the price, then ask about team size.',
        betterLine: "I'll send exact pricing by Friday. How many people would use it?",
      },
    ],
    missedQuestions: ['How much does it cost for a team of twelve?'],
    nextTime: ['Open with the pilot results.', 'Ask who signs off before the call ends.'],
  },
};

const cardsReply = [
  {
    question: 'How long does the pilot take?',
    alternates: ['How long is the trial?'],
    answer: 'The pilot runs two weeks on your own data, and we set it up together in the first call.',
    note: null,
    source: 'product.md',
  },
];

export const fakeNotesRule: FakeReplyRule = (system) =>
  system.startsWith('You write the notes') ? JSON.stringify(notesReply, null, 2) : undefined;

export const fakeCardsRule: FakeReplyRule = (system) =>
  system.startsWith('You write answer cards') ? JSON.stringify(cardsReply, null, 2) : undefined;
