// Calls that look like a real user's library, for the benchmarks: a vocabulary of about 4,000 words used
// with a Zipf-like frequency (a few words very often, most of them rarely), 1 to 3 other attendees per call
// drawn from about 20,000 distinct people at about 300 companies, 2 to 4 action items, notes on most calls
// and a summary of three key points. Every figure of a run is made from a fixed seed, so runs compare.

const COMMON = (
  'the to and a of i you we it that is in for this on so be have with just not they what do but are ' +
  'was can if will about like yeah okay right think know get go need want would there as at our one ' +
  'all more when how then also them see mean really well some your out by or from which make could ' +
  'good time because us up me now sure let going should thing things next week month quarter year ' +
  'today tomorrow back said say take look maybe still first last new other any each every lot bit ' +
  'already again call calls team people way point question great yes no here where who why way'
).split(' ');

const TOPICS = (
  'pricing pilot renewal budget security review timeline onboarding roadmap contract invoice discount ' +
  'integration promise follow legal procurement rollout training support migration dashboard report ' +
  'access users seats license deployment api data customer feature release demo trial proposal deadline ' +
  'meeting sync plan goal metric revenue cost risk issue bug fix test launch design feedback hiring ' +
  'vendor partner compliance audit signoff workspace admin billing usage forecast pipeline churn ' +
  'retention upgrade tier enterprise starter analytics export import permissions sandbox staging ' +
  'production latency uptime incident escalation ticket backlog sprint milestone scope estimate ' +
  'approval stakeholder champion buyer sponsor legal redlines terms renewal expansion success adoption ' +
  'workflow automation template reporting visibility handoff kickoff retro standup offsite agenda recap'
).split(' ');

const FIRST_NAMES = (
  'Dana Lee Sam Ana Alex Jordan Taylor Morgan Casey Riley Jamie Avery Quinn Parker Drew Robin Chris Pat ' +
  'Kim Jesse Maria Sofia Lucas Noah Emma Olivia Liam Mia Ethan Ava Mason Isabella Logan Amelia Elijah ' +
  'Harper James Evelyn Benjamin Abigail Henry Emily Daniel Ella Matthew Scarlett Jack Grace Owen Chloe ' +
  'Wyatt Zoe Leo Nora Julian Lily Hudson Hannah Ezra Aria Aaron Layla Adrian Riley Asher Zara Nathan ' +
  'Ivy Caleb Ruby Ryan Alice Isaac Clara Eli Stella Miles Hazel Jonah Violet Theo Aurora Felix Naomi ' +
  'Oscar Leah Hugo Eva Max Iris Omar Priya Ravi Anika Arjun Mei Wei Jun Hiro Yuki Kenji Sana Aisha ' +
  'Fatima Yusuf Amir Leila Nadia Tariq Ines Mateo Diego Lucia Pablo Carmen Elena Marco Giulia Luca ' +
  'Anna Lars Freya Erik Ingrid Sven Astrid Niko Mila Ivan Olga Petra Tomas Zofia Kasia Marek Ola Femi ' +
  'Ade Chidi Ngozi Kwame Ama Kofi Zainab Thabo Lerato Sipho'
).split(' ');

const LAST_NAMES = (
  'Kim Park Ortiz Silva Smith Johnson Williams Brown Jones Garcia Miller Davis Rodriguez Martinez ' +
  'Hernandez Lopez Gonzalez Wilson Anderson Thomas Moore Jackson Martin Thompson White Harris Sanchez ' +
  'Clark Ramirez Lewis Robinson Walker Young Allen King Wright Scott Torres Nguyen Hill Flores Green ' +
  'Adams Nelson Baker Hall Rivera Campbell Mitchell Carter Roberts Gomez Phillips Evans Turner Diaz ' +
  'Cruz Edwards Collins Reyes Stewart Morris Morales Murphy Cook Rogers Gutierrez Ortiz Morgan Cooper ' +
  'Peterson Bailey Reed Kelly Howard Ramos Cox Ward Richardson Watson Brooks Chavez Wood James Bennett ' +
  'Gray Mendoza Ruiz Hughes Price Alvarez Castillo Sanders Patel Myers Long Ross Foster Jimenez Powell ' +
  'Jenkins Perry Russell Sullivan Bell Coleman Butler Henderson Barnes Fisher Vasquez Simmons Romero ' +
  'Jordan Patterson Alexander Hamilton Graham Reynolds Griffin Wallace West Cole Hayes Bryant Herrera ' +
  'Gibson Ellis Tran Medina Aguilar Stevens Murray Ford Castro Marshall Owens Harrison Fernandez ' +
  'Mcdonald Woods Washington Kennedy Wells Vargas Henry Chen Freeman Webb Tucker Guzman Burns Crawford ' +
  'Olson Simpson Porter Hunter Gordon Mendez Silva Shaw Snyder Mason Dixon Munoz Hunt Hicks Holmes ' +
  'Palmer Wagner Black Robertson Boyd Rose Stone Salazar Fox Warren Mills Meyer Rice Schmidt Garza ' +
  'Daniels Ferguson Nichols Stephens Soto Weaver Ryan Gardner Payne Grant Dunn Kelley Spencer Hawkins ' +
  'Arnold Pierce Vazquez Hansen Peters Santos Hart Bradley Knight Elliott Cunningham Duncan Novak Weber'
).split(' ');

/** How many others each call of six meets, in turn (two on average), and how many the calls before it in the six met. */
const MET_PATTERN = [2, 1, 3, 2, 3, 1];
const MET_PER_ROUND = MET_PATTERN.reduce((a, b) => a + b, 0);
const MET_BEFORE = MET_PATTERN.map((_, i) => MET_PATTERN.slice(0, i).reduce((a, b) => a + b, 0));

const PERSONAL_DOMAINS = ['gmail.com', 'outlook.com', 'yahoo.com', 'icloud.com'];
const APPS = ['Zoom', 'Google Meet in Chrome', 'Microsoft Teams', 'Slack call', undefined];

/** A random generator (mulberry32) that repeats for a seed: numbers in [0, 1). */
export function randomFrom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

/** Pronounceable made-up words for the vocabulary's long tail, none of them a common or topic word. */
function madeUpWords(count, next, taken) {
  const onsets = [
    'b',
    'c',
    'd',
    'f',
    'g',
    'h',
    'k',
    'l',
    'm',
    'n',
    'p',
    'r',
    's',
    't',
    'v',
    'w',
    'z',
    'br',
    'cl',
    'st',
    'tr',
    'gr',
    'pl',
    'sh',
    'ch',
  ];
  const vowels = ['a', 'e', 'i', 'o', 'u', 'ai', 'ea', 'io', 'ou'];
  const codas = ['', '', '', 'n', 'r', 's', 't', 'l', 'x', 'm', 'nd', 'st'];
  const words = [];
  const seen = new Set(taken);
  while (words.length < count) {
    const syllables = 1 + Math.floor(next() * 3);
    let word = '';
    for (let s = 0; s < syllables; s++) {
      word += onsets[Math.floor(next() * onsets.length)] + vowels[Math.floor(next() * vowels.length)];
    }
    word += codas[Math.floor(next() * codas.length)];
    if (word.length < 3 || seen.has(word)) continue;
    seen.add(word);
    words.push(word);
  }
  return words;
}

/** Ranks 0 … n − 1 in 2^20 slots, each as often as a Zipf-like frequency (exponent `s`) says: a slot picked at random is a rank so picked. */
function zipfTable(n, s) {
  const weights = new Float64Array(n);
  let total = 0;
  for (let r = 0; r < n; r++) total += weights[r] = 1 / (r + 1) ** s;
  const table = new Uint16Array(1 << 20);
  let rank = 0;
  let upTo = weights[0] / total;
  for (let slot = 0; slot < table.length; slot++) {
    while ((slot + 0.5) / table.length > upTo && rank < n - 1) upTo += weights[++rank] / total;
    table[slot] = rank;
  }
  return table;
}

const picker = (table, next) => () => table[Math.floor(next() * table.length)];

const capitalised = (word) => word.charAt(0).toUpperCase() + word.slice(1);
const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');
const two = (n) => String(n).padStart(2, '0');

/**
 * A library's maker: `call(i, short)` is the i-th call, newest first (0 is the newest), of 45 minutes or,
 * when short, of a few lines; `people` and `companies` are the pools the attendees come from.
 */
export function realisticLibrary({
  seed = 58,
  people: peopleCount = 20_000,
  companies: companyCount = 300,
  words = 4_000,
} = {}) {
  const next = randomFrom(seed);
  const pickOf = (items) => items[Math.floor(next() * items.length)];

  const base = [...new Set([...COMMON, ...TOPICS])];
  const vocabulary = [...base, ...madeUpWords(words - base.length, next, base)];
  // The common words lead, the topic words are mixed into the first few hundred ranks, the made-up ones
  // make the long tail.
  const ranked = [...COMMON, ...vocabulary.slice(COMMON.length)];
  for (let i = COMMON.length; i < Math.min(ranked.length, 600); i++) {
    const j = COMMON.length + Math.floor(next() * (600 - COMMON.length));
    [ranked[i], ranked[j]] = [ranked[j], ranked[i]];
  }
  const wordRanks = zipfTable(ranked.length, 1.05);

  const companyNames = madeUpWords(companyCount, next, vocabulary).map(capitalised);
  const tlds = ['com', 'io', 'co', 'net', 'ai', 'dev'];
  const companies = companyNames.map((name) => ({ name, domain: `${name.toLowerCase()}.${pickOf(tlds)}` }));
  const companyRank = picker(zipfTable(companies.length, 0.8), next);

  // Distinct people: every first and last name pair, shuffled, the first `peopleCount` of them.
  const pairs = [];
  const lasts = [...new Set(LAST_NAMES)];
  const firsts = [...new Set(FIRST_NAMES)];
  for (const first of firsts) for (const last of lasts) pairs.push([first, last]);
  for (let i = pairs.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [pairs[i], pairs[j]] = [pairs[j], pairs[i]];
  }
  const emails = new Set();
  const people = pairs.slice(0, peopleCount).map(([first, last], i) => {
    const personal = next() < 0.06;
    const company = personal ? undefined : companies[companyRank()];
    const domain = company ? company.domain : pickOf(PERSONAL_DOMAINS);
    const form = next();
    const local =
      form < 0.6 ? `${first}.${last}` : form < 0.85 ? first : `${first.charAt(0)}${last}${personal ? i % 100 : ''}`;
    let email = `${local.toLowerCase()}@${domain}`;
    // One address a person: a second Dana at the same company gets a number.
    for (let n = 2; emails.has(email); n++) email = `${local.toLowerCase()}${n}@${domain}`;
    emails.add(email);
    return { name: next() < 0.05 ? undefined : `${first} ${last}`, email, first, company };
  });
  // Attendees are drawn in a shuffled order of everyone, round after round, so a library of n calls
  // meets min(2n, every) distinct people.
  const order = people.map((_, i) => i);
  for (let i = order.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  const me = { name: 'Robin Hale', email: 'robin@norvu-customer.com', isMe: true };

  /** The random state of call i alone, so any call can be made on its own and always the same. */
  const callRandom = (i) => randomFrom(seed * 1_000_003 + i * 7919 + 1);

  function call(i, short) {
    const r = callRandom(i);
    const pick = (items) => items[Math.floor(r() * items.length)];
    const wordRank = picker(wordRanks, r);
    const pickWord = () => ranked[wordRank()];
    const sentence = (min, max) => {
      const n = min + Math.floor(r() * (max - min + 1));
      const out = [];
      for (let w = 0; w < n; w++) {
        let text = pickWord();
        if (w === 0) text = capitalised(text);
        if (w < n - 1 && r() < 0.06) text += ',';
        out.push(text);
      }
      return `${out.join(' ')}${r() < 0.15 ? '?' : '.'}`;
    };

    // Newest first: eight calls a working day (short calls: twenty), from 9:00, weekends left out.
    const perDay = short ? 20 : 8;
    const day = Math.floor(i / perDay);
    const slot = perDay - 1 - (i % perDay);
    const weeks = Math.floor(day / 5);
    const today = Date.UTC(2026, 10, 27); // a Friday
    const dayStart = today - (weeks * 7 + (day % 5)) * 86_400_000;
    const minutes = short ? 10 + Math.floor(r() * 10) : 45;
    const startedAt = dayStart + 9 * 3_600_000 + slot * (short ? 25 : 60) * 60_000 + Math.floor(r() * 300) * 1000;
    const endedAt = startedAt + minutes * 60_000;

    const others = [];
    const first = MET_PER_ROUND * Math.floor(i / MET_PATTERN.length) + MET_BEFORE[i % MET_PATTERN.length];
    for (let k = 0; k < MET_PATTERN[i % MET_PATTERN.length]; k++)
      others.push(people[order[(first + k) % order.length]]);
    const lead = others[0];
    const company = lead.company?.name ?? capitalised(pick(TOPICS));
    const topic = pickWord();
    const title = pick([
      () => `${company} ${topic} call`,
      () => `${company} / ${capitalised(pick(TOPICS))} review`,
      () => `1:1 ${lead.first}`,
      () => `${capitalised(pick(TOPICS))} sync with ${company}`,
      () => `Weekly ${pick(TOPICS)} check-in`,
      () => `${company} ${pick(TOPICS)} and ${pick(TOPICS)}`,
    ])();
    const slug = title
      .toLowerCase()
      .replace(/[^\p{L}\p{N}]+/gu, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 40);
    const d = new Date(startedAt);
    const id = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}-${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}-${slug}`;

    const lines = [];
    const lineCount = short ? 4 : 0;
    for (let at = startedAt, n = 0; short ? n < lineCount : at < endedAt; n++) {
      lines.push({ at: iso(at), speaker: r() < 0.45 ? 'you' : 'them', text: sentence(4, 24) });
      at += 2_000 + Math.floor(r() * 6_000);
    }
    const suggestions = [];
    for (let k = short ? 0 : Math.floor(r() * 8); k > 0; k--) {
      suggestions.push({
        at: lines[Math.floor(r() * lines.length)].at,
        prompt: sentence(6, 12),
        say: sentence(20, 40),
        notes: [sentence(5, 9), sentence(5, 9)],
        sources: [],
      });
    }
    const names = others.map((p) => p.name?.split(' ')[0] ?? p.email);
    const actionItems = [];
    for (let k = 2 + Math.floor(r() * 3); k > 0; k--) {
      const owner = r();
      actionItems.push({
        id: `${id}-a${k}`,
        text: sentence(5, 12),
        ...(owner < 0.4 ? { owner: 'me' } : owner < 0.8 ? { owner: pick(names) } : {}),
        ...(r() < 0.3 ? { due: `${pick(['Nov', 'Dec', 'Jan', 'Feb'])} ${1 + Math.floor(r() * 28)}` } : {}),
        done: r() < 0.4,
      });
    }
    const record = {
      id,
      title,
      startedAt: iso(startedAt),
      endedAt: iso(endedAt),
      ...(pick(APPS) ? { app: pick(APPS.filter(Boolean)) } : {}),
      brief: r() < 0.3 ? sentence(6, 14) : '',
      event: {
        id: `evt-${i}-${Math.floor(r() * 1e9).toString(36)}`,
        title,
        start: iso(startedAt),
        end: iso(endedAt),
        attendees: [me, ...others].map((p) => ({
          ...(p.name ? { name: p.name } : {}),
          email: p.email,
          isMe: p === me,
        })),
        ...(r() < 0.5 ? { meetingURL: `https://meet.example.com/${id.slice(-12)}` } : {}),
        calendar: 'Work',
      },
      lines,
      suggestions,
      notes: r() < 0.8 ? Array.from({ length: 1 + Math.floor(r() * 4) }, () => `- ${sentence(4, 14)}`).join('\n') : '',
      summary: {
        overview: `${sentence(12, 24)} ${sentence(8, 18)}`,
        keyPoints: [sentence(6, 14), sentence(6, 14), sentence(6, 14)],
        decisions: Array.from({ length: 1 + Math.floor(r() * 2) }, () => sentence(6, 12)),
        actionItems,
        followUps: Array.from({ length: Math.floor(r() * 3) }, () => sentence(5, 10)),
        ...(r() < 0.3 ? { followUpEmail: `Hi ${names[0]},\n\n${sentence(15, 30)}\n\nBest,\nRobin` } : {}),
        generatedAt: iso(endedAt + 60_000),
      },
    };
    return record;
  }

  return { call, people, companies, me, vocabulary: ranked };
}
