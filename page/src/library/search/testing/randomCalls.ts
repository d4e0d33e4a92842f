// A library of calls made at random from a seed (the same calls for the same seed), in words the search
// tests ask about: titles, attendees, notes, briefs and transcripts with lines long enough to be split.
import { type CallLine, type CallRecord } from '../../record';
import { callWith, person } from '../../record/testing/calls';

export const SEARCH_NOW = new Date('2025-03-05T18:00:00+05:30');
export const SEARCH_WORDS = (
  'pricing pilot renewal budget security onboarding roadmap contract invoice discount timeline integration ' +
  'promise follow legal procurement the a of to and we you they price prices week month'
).split(' ');
const PEOPLE = [
  ['Dana Kim', 'dana@acme.test'],
  ['Lee Park', 'lee@globex.test'],
  ['Sam Ortiz', 'sam.ortiz@initech.test'],
  ['Ana Silva', 'ana@acme.test'],
  // An address whose part before "@" is none of the name's words.
  ['Jo Chen', 'jchen.sales@umbrella.test'],
] as const;

/** A random generator that repeats for a seed. */
export function seededRandom(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

/** `count` calls of the last 60 days before `SEARCH_NOW`, with ids "c<seed>-<n>" unless `idOf` names them. */
export function randomCalls(
  seed: number,
  count: number,
  idOf: (n: number) => string = (n) => `c${seed}-${n}`,
  lineCount = 40,
): CallRecord[] {
  const next = seededRandom(seed);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
  const sentence = (words: number) => Array.from({ length: words }, () => pick(SEARCH_WORDS)).join(' ');
  return Array.from({ length: count }, (_, i) => {
    const startedAt = new Date(SEARCH_NOW.getTime() - Math.floor(next() * 60 * 86_400_000));
    const lines: CallLine[] = Array.from({ length: Math.floor(next() * lineCount) }, (_, n) => ({
      speaker: next() < 0.5 ? 'you' : 'them',
      // Now and then a line long enough to be split.
      text: sentence(next() < 0.05 ? 400 : 1 + Math.floor(next() * 30)),
      at: new Date(startedAt.getTime() + n * 15_000),
    }));
    const [name, email] = pick(PEOPLE);
    return callWith(idOf(i), next() < 0.8 ? [person(email, name)] : [], {
      title: sentence(1 + Math.floor(next() * 4)),
      startedAt,
      lines,
      notes: next() < 0.3 ? sentence(8) : '',
      brief: next() < 0.3 ? sentence(5) : '',
    });
  });
}
