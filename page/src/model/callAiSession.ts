// One recording's model session: the long system prompt cached on the proxy (made, renewed before it
// expires, and deleted by us), and the exact replies of recent requests.
import { isEmptySuggestion, parseSuggestion } from '../text/suggestionParser';
import { AiError } from './aiError';
import type { AiClient } from './aiClient';
import { ReplyCache } from './replyCache';

const TTL_SECONDS = 1800;
const RENEW_BEFORE_SECONDS = 120;
const DROP_BEFORE_SECONDS = 5;
const MIN_CACHED_TOKENS = 4096;
const REPLY_CAPACITY = 20;
const DISPLAY_NAME = 'norvu-call';

/** Hosts and models whose proxy refused to make a cache: not asked again while the page lives. */
export class CacheFailures {
  private readonly keys = new Set<string>();
  add(memoryKey: string): void {
    this.keys.add(memoryKey);
  }
  has(memoryKey: string): boolean {
    return this.keys.has(memoryKey);
  }
}

export const pageCacheFailures = new CacheFailures();

export interface CallAiSessionOptions {
  /** Milliseconds since the epoch; the cache's age is measured with it. */
  now?: () => number;
  failures?: CacheFailures;
}

function refusedCache(error: unknown): boolean {
  return (
    error instanceof AiError &&
    error.kind === 'http' &&
    error.status >= 400 &&
    error.status <= 499 &&
    error.status !== 429
  );
}

export class CallAiSession {
  readonly client: AiClient;
  system: string;
  readonly explicitCaching = true;
  readonly ttl = TTL_SECONDS;
  cache: { name: string; createdAt: number } | undefined;
  private creating: Promise<void> | undefined;
  private generation = 0;
  private cacheFailures = 0;
  private ended = false;
  private replies = new ReplyCache<string>(REPLY_CAPACITY);
  private readonly now: () => number;
  private readonly failures: CacheFailures;

  constructor(client: AiClient, system: string, options: CallAiSessionOptions = {}) {
    this.client = client;
    this.system = system;
    this.now = options.now ?? Date.now;
    this.failures = options.failures ?? pageCacheFailures;
  }

  /** Opens the connection and starts caching the system prompt. */
  prepare(): void {
    void this.client.warmUp();
    this.startCaching();
  }

  /** A new system prompt: earlier replies and the cache belong to the old one. */
  update(system: string): void {
    if (system === this.system || this.ended) return;
    this.system = system;
    this.generation += 1;
    this.creating = undefined;
    this.replies = new ReplyCache<string>(REPLY_CAPACITY);
    this.dropCache(true);
    this.startCaching();
  }

  /**
   * The reply's pieces. With a key, an exact repeat of an earlier whole reply is answered from memory.
   * A cached-prompt request that the proxy refuses before any text is sent again inline.
   */
  async *stream(user: string, key?: string, signal?: AbortSignal, exact = false): AsyncGenerator<string> {
    const replyKey = key === undefined ? undefined : exact ? `exact:${key}` : key;
    if (replyKey !== undefined) {
      const stored = this.replies.get(replyKey);
      if (stored !== undefined) {
        yield stored;
        return;
      }
    }
    this.refreshIfStale();
    const system = this.system;
    const generation = this.generation;
    const cache = this.cache;
    let text = '';
    if (cache) {
      try {
        for await (const piece of this.client.run({ kind: 'cached', name: cache.name }, user, [], signal)) {
          text += piece;
          yield piece;
        }
      } catch (error) {
        if (text !== '' || signal?.aborted || !refusedCache(error)) throw error;
        this.cacheFailed(cache.name);
        for await (const piece of this.client.run({ kind: 'inline', system }, user, [], signal)) {
          text += piece;
          yield piece;
        }
      }
    } else {
      for await (const piece of this.client.run({ kind: 'inline', system }, user, [], signal)) {
        text += piece;
        yield piece;
      }
    }
    // Reached only when the stream ended by itself: a reply cut off by an error never gets here, so it is
    // never served again as if whole.
    if (replyKey === undefined || signal?.aborted || this.generation !== generation) return;
    if (!isEmptySuggestion(parseSuggestion(text))) this.replies.set(replyKey, text);
  }

  /** Ends the session: a creation still running deletes its own cache, and ours is deleted. */
  async end(): Promise<void> {
    this.ended = true;
    await this.creating;
    this.dropCache(true);
  }

  private startCaching(): void {
    if (!this.explicitCaching || this.ended || this.creating || this.cacheFailures >= 2) return;
    if (Math.floor(this.system.length / 4) < MIN_CACHED_TOKENS) return;
    const memoryKey = this.client.memoryKey;
    if (this.failures.has(memoryKey)) return;
    const generation = this.generation;
    const creation = this.client.createCache(this.system, this.ttl, DISPLAY_NAME).then(
      (name) => {
        if (this.generation !== generation || this.ended) {
          void this.client.deleteCache(name);
          return;
        }
        this.creating = undefined;
        this.dropCache(true);
        this.cache = { name, createdAt: this.now() };
      },
      () => {
        this.failures.add(memoryKey);
        if (this.generation === generation) this.creating = undefined;
      },
    );
    this.creating = creation;
  }

  /** Before a request: an old cache is renewed, one about to expire is no longer used. */
  private refreshIfStale(): void {
    if (!this.cache) return;
    const age = (this.now() - this.cache.createdAt) / 1000;
    if (age > this.ttl - DROP_BEFORE_SECONDS) this.dropCache(false);
    if (age > this.ttl - RENEW_BEFORE_SECONDS) this.startCaching();
  }

  private cacheFailed(name: string): void {
    if (this.cache?.name !== name) return;
    this.cache = undefined;
    this.cacheFailures += 1;
    if (this.cacheFailures === 1) this.startCaching();
  }

  private dropCache(remove: boolean): void {
    const cache = this.cache;
    this.cache = undefined;
    if (cache && remove) void this.client.deleteCache(cache.name);
  }
}
