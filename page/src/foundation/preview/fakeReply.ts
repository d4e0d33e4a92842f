import { fakeChatRule } from './fakeChatReply';
import { fakeCodeGuideRule, fakeRepoPagesRule, fakeSpokenRule, fakeTalkRule } from './fakeInterviewReply';
import { fakeCardsRule, fakeNotesRule } from './fakeNotesReply';
import type { FakeReplyRule } from './fakeReplyRule';
import { fakeSelectionRule } from './fakeSelectionReply';

// The features that own a reply format add their rule here, in priority order.
export const fakeReplyRules: FakeReplyRule[] = [
  fakeSelectionRule, // evidence selection of grounded answers
  fakeRepoPagesRule, // the repository collector's page reading
  fakeCodeGuideRule, // interview code guide
  fakeTalkRule, // interview behavioural answer
  fakeSpokenRule, // interview spoken answer
  fakeNotesRule, // post-call notes
  fakeCardsRule, // answer cards
  fakeLiveNotesRule, // running notes of a live call
  fakeChatRule, // chat over calls and meeting briefs
];

function fakeLiveNotesRule(system: string): string | undefined {
  if (!system.startsWith('You keep running notes')) return undefined;
  return [
    '**Topics**',
    '- How the two-week pilot works on their own data',
    '**Open questions**',
    '- Price for a team of about forty',
    '**Action items**',
    '- Send the pilot details this week (owner: me)',
  ].join('\n');
}

function lastLines(text: string, count: number): string {
  return text.split('\n').slice(-count).join('\n');
}

/** The live suggestion reply, the answer to every prompt no rule claims. */
function suggestionReply(user: string): string {
  if (user.includes('Rewrite the reply')) {
    const say = user.includes('shorter')
      ? 'The pilot runs two weeks with your own data.'
      : 'The pilot runs two weeks with your own data. We set it up together in the first call.';
    return `SAY: ${say}\nSOURCES: product.md`;
  }
  if (/cost|pric/i.test(lastLines(user, 2))) {
    return [
      'SAY: Good question. Let me confirm the exact price for your team size and send it over today.',
      'NOTE: Pricing depends on seats and the plan chosen.',
      'SOURCES: none',
    ].join('\n');
  }
  return [
    'SAY: We can start with a two-week pilot on your own data so you see results before committing.',
    'NOTE: The pilot includes onboarding for up to ten users.',
    'NOTE: Ask who else should join the kickoff.',
    'SOURCES: product.md, objections.md',
  ].join('\n');
}

export function fakeModelReply(system: string, user: string): string {
  for (const rule of fakeReplyRules) {
    const reply = rule(system, user);
    if (reply !== undefined) return reply;
  }
  return suggestionReply(user);
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Streams the reply as server-sent events of up to 18 UTF-16 units each, like the model proxy. */
export async function* streamFakeReply(reply: string): AsyncGenerator<string> {
  await sleep(350);
  for (let at = 0; at < reply.length; at += 18) {
    const piece = reply.slice(at, at + 18);
    yield `data: ${JSON.stringify({ candidates: [{ content: { parts: [{ text: piece }] } }] })}\n\n`;
    await sleep(25);
  }
}
