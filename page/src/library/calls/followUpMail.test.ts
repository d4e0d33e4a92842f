import { describe, expect, it } from 'vitest';
import { followUpMailto } from './followUpMail';
import { callWith, person } from '../record/testing/calls';

const withEmail = (followUpEmail: string) =>
  callWith('c1', [person('dana@acme.example', 'Dana'), person(undefined, 'Sam'), person('lee+x@ini tech.example')], {
    title: 'Acme & co',
    summary: {
      overview: '',
      keyPoints: [],
      decisions: [],
      actionItems: [],
      followUps: [],
      followUpEmail,
      generatedAt: new Date(),
    },
  });

const TO = 'dana%40acme.example,lee%2Bx%40ini%20tech.example';

describe('the follow-up mail link', () => {
  it.each([
    [
      'no subject line',
      'Hi Dana,\nthanks.',
      `mailto:${TO}?subject=Following%20up%3A%20Acme%20%26%20co&body=Hi%20Dana%2C%0Athanks.`,
    ],
    ['a "Subject:" line', 'Subject: Next steps\n\nHi Dana', `mailto:${TO}?subject=Next%20steps&body=Hi%20Dana`],
    ['a "SUBJECT:" line in capitals', 'SUBJECT:Pilot?  \nBody', `mailto:${TO}?subject=Pilot%3F&body=Body`],
    ['a subject line alone', 'subject: Only this', `mailto:${TO}?subject=Only%20this&body=`],
    [
      'a subject later in the text',
      'Hi\nSubject: no',
      `mailto:${TO}?subject=Following%20up%3A%20Acme%20%26%20co&body=Hi%0ASubject%3A%20no`,
    ],
  ])('%s', (_name, email, link) => {
    expect(followUpMailto(withEmail(email))).toBe(link);
  });
});
