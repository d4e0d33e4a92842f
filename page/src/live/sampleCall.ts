// The fixed sample call of the page's demonstration query ("sample=suggestion" or "sample=thinking").
import type { LiveCallState } from './liveCallState';
import { TranscriptModel } from '../text/transcriptModel';

export type SampleKind = 'suggestion' | 'thinking';

const SAMPLE_AGE_S = 872;

const exchange: [speaker: 'you' | 'them', secondsIn: number, text: string][] = [
  ['them', 620, 'Thanks for walking us through the roadmap. How do you handle single sign-on today?'],
  ['you', 640, 'We support SAML with Okta and Azure AD, and setup takes about an hour.'],
  ['them', 700, 'Good. Our security team will want to see the SOC 2 report.'],
  ['them', 760, 'We also looked at two other tools last quarter.'],
  ['you', 800, 'Happy to send the report today.'],
  ['them', 850, 'Makes sense.'],
];

const question = 'What would the pilot cost for a team of forty?';

/** Fills the controller with a listening call that began 872 s ago; no capture or timer runs. */
export function loadSampleCall(controller: LiveCallState, kind: SampleKind, now: number): void {
  const startedAt = now - SAMPLE_AGE_S * 1000;
  const transcript = new TranscriptModel();
  for (const [speaker, secondsIn, text] of exchange) transcript.applyFinal(speaker, text, startedAt + secondsIn * 1000);
  transcript.applyVolatile('them', question, now - 1000);
  controller.transcript = transcript;
  controller.startedAt = startedAt;
  controller.status = { kind: 'listening', since: startedAt };
  controller.heardThem = true;
  if (kind === 'thinking') {
    controller.suggestion = { kind: 'thinking', question };
    return;
  }
  controller.nudge = { kind: 'unanswered', question: 'How do you handle single sign-on today?' };
  const suggestion = {
    say: 'For forty seats the pilot is free for two weeks, then it is the team plan. I can send the exact quote today.',
    more: '',
    notes: ['The pilot includes onboarding for up to ten users.', 'Ask who signs off on the budget.'],
    sources: ['pricing.md', 'product.md'],
    code: '',
  };
  controller.suggestion = { kind: 'showing', suggestion, question, done: true };
  controller.shown = [
    {
      at: new Date(now - 2000),
      prompt: question,
      say: suggestion.say,
      notes: suggestion.notes,
      sources: suggestion.sources,
    },
  ];
}
