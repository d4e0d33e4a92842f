// Everything the stand-in remembers between requests: the scripted answers waiting per route,
// the log of every request it received, the adjustable data behind its normal answers,
// and what it has handed out (speech tokens, prompt caches).
import { performance } from 'node:perf_hooks';

export function defaultConfig() {
  return {
    // null: any bearer token that starts with "nrv_" is a valid sign-in; a list: only those.
    signInTokens: null,
    me: { id: 'user-1', email: 'ada@norvu.test', name: 'Ada Tester' },
    // Sign-in token to account profile, for tokens that stand for an account other than `me`;
    // /api/v1/me answers it and the backup keeps its data apart.
    accounts: {},
    calendar: { connected: true, events: [] },
    calendarConnectUrl: 'https://norvu.test/account#calendar',
    speechTokenLifetime: 600,
    // false: the speech socket accepts any bearer token, not only the ones it handed out.
    checkSpeechToken: true,
    // The speech socket sends a final result after every this many audio frames (0: never),
    // unless a scripted answer says otherwise.
    resultsEvery: 10,
    aiModels: ['fast', 'smart'],
    aiReply: 'This is the stand-in model answering.',
    // Served at /linux/latest.json when set; "{{base}}" in it becomes the requested origin.
    manifest: null,
    // Extra files by URL path: { "/linux/norvu.tar.gz": { bodyBase64, contentType } }.
    files: {},
  };
}

export class StandinState {
  constructor() {
    this.t0 = performance.now();
    this.reset();
  }

  /** Milliseconds since the stand-in started, with microsecond resolution. */
  now() {
    return Math.round((performance.now() - this.t0) * 1000) / 1000;
  }

  reset() {
    this.scripts = new Map();
    this.log = [];
    this.nextId = 1;
    this.config = defaultConfig();
    this.speechTokens = new Set();
    this.caches = new Map();
    // Each account's backup, by lower-case e-mail address (see sync.mjs).
    this.syncStores = new Map();
    this.counter = 0;
  }

  configure(partial) {
    if (partial === null || typeof partial !== 'object' || Array.isArray(partial)) {
      throw new Error('config must be a JSON object');
    }
    for (const key of Object.keys(partial)) {
      if (!(key in this.config)) throw new Error(`unknown config key "${key}"`);
    }
    Object.assign(this.config, partial);
    return this.config;
  }

  /** Queues answers for a route; each is used `times` times (default once), or for good with `persist`. */
  script(route, answers) {
    if (typeof route !== 'string' || route === '') throw new Error('route must be a non-empty string');
    const queue = this.scripts.get(route) ?? [];
    for (const answer of answers) {
      if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) {
        throw new Error('an answer must be a JSON object');
      }
      const times = answer.times ?? 1;
      if (!Number.isInteger(times) || times < 1) throw new Error('times must be a whole number above 0');
      queue.push({ ...answer, remaining: times });
    }
    this.scripts.set(route, queue);
    return queue.length;
  }

  /** The next scripted answer for a route, or null when none waits. */
  take(route) {
    const queue = this.scripts.get(route);
    if (!queue || queue.length === 0) return null;
    const answer = queue[0];
    if (!answer.persist && --answer.remaining <= 0) queue.shift();
    return answer;
  }

  record(entry) {
    const record = { id: this.nextId++, at: this.now(), ...entry };
    this.log.push(record);
    return record;
  }

  requests({ route, method, path, since } = {}) {
    return this.log.filter((r) =>
      (route === undefined || r.route === route) &&
      (method === undefined || r.method === method) &&
      (path === undefined || r.path === path) &&
      (since === undefined || r.id > since));
  }

  isSignIn(token) {
    if (typeof token !== 'string') return false;
    const allowed = this.config.signInTokens;
    return allowed === null ? token.startsWith('nrv_') : allowed.includes(token);
  }

  newId(prefix) {
    this.counter += 1;
    return `${prefix}${this.counter}`;
  }
}
