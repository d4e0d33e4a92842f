// The home page's folder suggestions: one for each of 1,000 calls, with 20 folders holding half of
// them, beside one pass that only works out each call's company domains and title words (what any
// suggestion needs at least). Both start from fresh records, so nothing is kept between rounds.
import type { CallRecord } from '../../page/src/library/record';
import { companyDomains, type FoldersFile, suggestFolder, titleWords } from '../../page/src/library/calls';
import { random } from './generatedCalls';
import { median, timeSync } from './measure';

const CALLS = 1_000;
const FOLDERS = 20;
const ROUNDS = 15;
const WARMUP = 3;

const COMPANIES = Array.from({ length: 40 }, (_, i) => `company${i}.example`);
const TOPICS = ['Pricing', 'Onboarding', 'Renewal', 'Roadmap', 'Security review', 'Kickoff', 'Migration', 'Demo'];
const PERSONAL = ['gmail.com', 'outlook.com'];

function makeCall(index: number): CallRecord {
  const company = COMPANIES[random(COMPANIES.length)] ?? 'company0.example';
  const startedAt = new Date(Date.UTC(2025, 0, 1) + index * 3_600_000);
  const folder = random(2) === 0 ? [`folder-${random(FOLDERS)}`] : undefined;
  return {
    id: `call-${index}`,
    title: `${company.split('.')[0]} ${TOPICS[random(TOPICS.length)]} weekly sync`,
    startedAt,
    brief: '',
    lines: [],
    suggestions: [],
    notes: '',
    event: {
      id: `event-${index}`,
      title: 'x',
      start: startedAt,
      end: startedAt,
      attendees: [
        { email: 'me@acme.test', name: 'Me', isMe: true },
        { email: `buyer${random(9)}@${company}`, name: 'Buyer', isMe: false },
        { email: `friend@${PERSONAL[random(2)]}`, isMe: false },
        { email: `colleague@acme.test`, isMe: false },
      ],
    },
    ...(folder ? { folders: folder } : {}),
  };
}

const calls = Array.from({ length: CALLS }, (_, i) => makeCall(i));
const file: FoldersFile = {
  folders: Array.from({ length: FOLDERS }, (_, i) => ({ id: `folder-${i}`, name: `Folder ${i}`, icon: 'folder', color: '5BC8D6' })),
  dismissed: { 'call-3': ['folder-1'] },
};

const suggestTimes: number[] = [];
const keyTimes: number[] = [];
let suggested = 0;
for (let round = 0; round < WARMUP + ROUNDS; round++) {
  const fresh = calls.map((call) => ({ ...call }));
  const suggest = timeSync(() => {
    suggested = fresh.filter((call) => suggestFolder(call, fresh, file) !== undefined).length;
  });
  const again = calls.map((call) => ({ ...call }));
  const keys = timeSync(() => {
    for (const call of again) {
      companyDomains(call);
      titleWords(call.title);
    }
  });
  if (round >= WARMUP) {
    suggestTimes.push(suggest);
    keyTimes.push(keys);
  }
}

const suggest = median(suggestTimes);
const keys = median(keyTimes);
console.log(`${CALLS} calls, ${FOLDERS} folders: ${suggested} suggestions`);
console.log(`suggestions for every call: ${suggest.toFixed(2)} ms; domains and title words of every call: ${keys.toFixed(2)} ms (baseline)`);
console.log(`ratio suggestions/one pass of keys: ${(suggest / keys).toFixed(2)}`);
