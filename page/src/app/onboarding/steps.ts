export type OnboardingStepName =
  | 'signIn'
  | 'useCases'
  | 'languages'
  | 'profile'
  | 'permissions'
  | 'calendar'
  | 'calls'
  | 'privacy'
  | 'rules'
  | 'shortcut'
  | 'finish';

export interface OnboardingStep {
  name: OnboardingStepName;
  kicker: string;
  heading: string;
}

export const OnboardingSteps: readonly OnboardingStep[] = [
  { name: 'signIn', kicker: 'mic check, one two', heading: 'Know what to say, live.' },
  { name: 'useCases', kicker: 'your kind of calls', heading: 'What brings you here?' },
  { name: 'languages', kicker: 'speak naturally', heading: "Let's talk languages." },
  { name: 'profile', kicker: 'a little context', heading: 'A little about you.' },
  { name: 'permissions', kicker: 'backstage pass', heading: 'Let norvu hear the room.' },
  { name: 'calendar', kicker: 'keep in sync', heading: 'Your calendar, in tune.' },
  { name: 'calls', kicker: 'your stage', heading: 'On your calls.' },
  { name: 'privacy', kicker: 'just for you', heading: 'Only you see norvu.' },
  { name: 'rules', kicker: 'the ground rules', heading: 'Recording rules.' },
  { name: 'shortcut', kicker: 'your cue', heading: 'One key for the answer.' },
  { name: 'finish', kicker: 'one last thing', heading: "Soundcheck passed. You're set." },
];

export const skippable: ReadonlySet<OnboardingStepName> = new Set(['signIn', 'calendar', 'permissions']);

export function previewLine(step: OnboardingStepName): string {
  switch (step) {
    case 'permissions':
      return 'Your audio stays on this PC during this check.';
    case 'rules':
      return 'Let everyone know before norvu listens.';
    case 'shortcut':
      return 'Press Ctrl Space for your next line.';
    default:
      return 'They ask. norvu helps you find the next line.';
  }
}

export const useCaseChoices = [
  'Sales',
  'Founder',
  'Hiring',
  'Job interviews',
  'Customer success',
  'Client work',
  'User research',
  'Something else',
] as const;

export const heardChoices = ['Friend', 'Social media', 'Search', 'Other'] as const;
