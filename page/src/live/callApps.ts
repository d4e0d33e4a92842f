// The meeting applications and browsers the call detector reports, by the names it gives them.
export const callApps = [
  'Zoom',
  'Teams',
  'Slack huddle',
  'Webex',
  'Discord',
  'Around',
  'Tuple',
  'Loom',
  'WhatsApp',
  'Skype',
  'RingCentral',
  'GoTo Meeting',
  'Chrome',
  'Edge',
  'Firefox',
  'Brave',
  'Arc',
  'Opera',
  'Vivaldi',
] as const;

export type CallApp = (typeof callApps)[number];

export function isCallApp(name: string): name is CallApp {
  return (callApps as readonly string[]).includes(name);
}
