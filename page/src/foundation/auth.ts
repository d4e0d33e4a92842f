import { adapter } from './adapter';
import type { Adapter } from './adapterTypes';
import { errorText } from './errorText';
import { localPrefs } from './localPrefs';
import { serverBase } from './serverBase';
import { parseAccount, ServerApi, ServerError, type AccountProfile } from './serverApi';
import { ObservableStore } from './store';

export const AUTH_STATE_KEY = 'norvu.authState';
export const ME_KEY = 'norvu.me';

export const TOKEN_PATTERN = /^nrv_[A-Za-z0-9_-]{20,}$/;

export const authTexts = {
  readFailed: 'Could not read your saved sign-in. Try reopening norvu.',
  expired: 'Your sign-in expired. Sign in again.',
  removeFailed: 'Could not remove your saved sign-in. Try signing out again.',
  notSignInLink: "That link isn't a norvu sign-in link.",
  otherAttempt: 'That sign-in link was for a different attempt. Try signing in again.',
  noToken: 'The sign-in link had no token.',
  badPastedToken: "That doesn't look like a norvu token. It starts with nrv_.",
} as const;

/** 32 random bytes, Base64 made URL-safe and without padding (43 characters). */
export function newSignInState(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function parseSignInLink(url: string, expectedState: string | undefined): { token: string } | { error: string } {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { error: authTexts.notSignInLink };
  }
  const name = (parsed.host !== '' ? parsed.host : parsed.pathname.replace(/^\/+/, '')).replace(/\/$/, '');
  if (parsed.protocol !== 'norvu:' || name !== 'auth') return { error: authTexts.notSignInLink };
  const token = parsed.searchParams.get('token') ?? '';
  const state = parsed.searchParams.get('state') ?? '';
  if (expectedState === undefined || state !== expectedState) return { error: authTexts.otherAttempt };
  // A link is outside input: its token must have the same form a pasted one needs.
  return TOKEN_PATTERN.test(token) ? { token } : { error: authTexts.noToken };
}

interface TextStorage {
  get(key: string): string | undefined;
  set(key: string, text: string): void;
  remove(key: string): void;
}

export function loadCachedAccount(storage: TextStorage = localPrefs): AccountProfile | undefined {
  try {
    return parseAccount(JSON.parse(storage.get(ME_KEY) ?? 'null'));
  } catch {
    return undefined;
  }
}

type AuthAdapter = Pick<Adapter, 'getToken' | 'setToken' | 'clearToken' | 'openURL'>;
type AuthServer = Pick<ServerApi, 'me' | 'signOut'>;

export interface AuthStoreDeps {
  adapter: AuthAdapter;
  server: AuthServer;
  storage: TextStorage;
  now: () => number;
}

export class AuthStore extends ObservableStore {
  token: string | undefined;
  me: AccountProfile | undefined;
  loaded = false;
  signingIn = false;
  error: string | undefined;
  refreshing: Promise<void> | undefined;
  lastRefresh = 0;
  private refreshingFor: string | undefined;
  private readonly deps: AuthStoreDeps;

  constructor(deps: Partial<AuthStoreDeps> = {}) {
    super();
    this.deps = {
      adapter: deps.adapter ?? adapter,
      server: deps.server ?? ServerApi,
      storage: deps.storage ?? localPrefs,
      now: deps.now ?? Date.now,
    };
  }

  async load(): Promise<void> {
    let token: string | undefined;
    try {
      token = await this.deps.adapter.getToken();
    } catch {
      this.loaded = true;
      this.error = authTexts.readFailed;
      this.changed();
      return;
    }
    if (token) this.me = loadCachedAccount(this.deps.storage);
    else this.deps.storage.remove(ME_KEY);
    this.token = token;
    this.loaded = true;
    this.changed();
    if (token) await this.refresh();
  }

  /** Starts an account refresh unless one runs for the current token; answers the running one. */
  refresh(): Promise<void> {
    // A refresh still running for an earlier token would drop its answer, so a
    // new token gets a refresh of its own instead of waiting on that one.
    if (this.refreshing && this.refreshingFor === this.token) return this.refreshing;
    const token = this.token;
    const running = this.runRefresh(token).finally(() => {
      if (this.refreshing === running) {
        this.refreshing = undefined;
        this.refreshingFor = undefined;
      }
    });
    this.refreshing = running;
    this.refreshingFor = token;
    return running;
  }

  private async runRefresh(token: string | undefined): Promise<void> {
    if (!token) return;
    this.lastRefresh = this.deps.now();
    try {
      const profile = await this.deps.server.me(token);
      if (this.token !== token) return;
      this.me = profile;
      this.deps.storage.set(ME_KEY, JSON.stringify(profile));
      this.error = undefined;
      this.changed();
    } catch (failure) {
      if (this.token !== token) return;
      if (failure instanceof ServerError && failure.status === 401) {
        try {
          await this.forget();
          this.error = authTexts.expired;
        } catch {
          // forget has shown its own error.
        }
      } else {
        this.error = errorText(failure);
      }
      this.changed();
    }
  }

  refreshIfStale(maxAge = 30_000): void {
    if (this.deps.now() - this.lastRefresh >= maxAge) void this.refresh();
  }

  /** What every caller does when the server answers 401. */
  tokenRejected(): void {
    this.refreshIfStale(5_000);
  }

  async signIn(): Promise<void> {
    const state = newSignInState();
    this.deps.storage.set(AUTH_STATE_KEY, state);
    this.signingIn = true;
    this.error = undefined;
    this.changed();
    try {
      await this.deps.adapter.openURL(`${serverBase()}/desktop/auth?state=${encodeURIComponent(state)}&platform=linux`);
    } catch (failure) {
      this.signingIn = false;
      this.error = `Couldn't open the sign-in page: ${errorText(failure)}`;
      this.changed();
    }
  }

  async handleDeepLink(url: string): Promise<void> {
    const result = parseSignInLink(url, this.deps.storage.get(AUTH_STATE_KEY));
    if ('error' in result) {
      this.error = result.error;
      this.changed();
      return;
    }
    this.deps.storage.remove(AUTH_STATE_KEY);
    await this.useTokenShowingFailure(result.token);
  }

  async usePastedToken(text: string): Promise<void> {
    const token = text.trim();
    if (!TOKEN_PATTERN.test(token)) {
      this.error = authTexts.badPastedToken;
      this.changed();
      return;
    }
    await this.useTokenShowingFailure(token);
  }

  private async useTokenShowingFailure(token: string): Promise<void> {
    try {
      await this.useToken(token);
    } catch (failure) {
      this.error = errorText(failure);
      this.changed();
    }
  }

  /** Saves the token and signs in with it; a failed save changes nothing and fails. */
  async useToken(token: string): Promise<void> {
    await this.deps.adapter.setToken(token);
    if (token !== this.token) {
      this.me = undefined;
      this.deps.storage.remove(ME_KEY);
    }
    this.token = token;
    this.signingIn = false;
    this.error = undefined;
    this.changed();
    await this.refresh();
  }

  async signOut(): Promise<void> {
    const token = this.token;
    try {
      await this.forget();
    } catch {
      return;
    }
    if (token) await this.deps.server.signOut(token).catch(() => undefined);
  }

  /** Removes the token here only. */
  async forget(): Promise<void> {
    try {
      await this.deps.adapter.clearToken();
    } catch (failure) {
      this.error = authTexts.removeFailed;
      this.changed();
      throw failure;
    }
    this.token = undefined;
    this.me = undefined;
    this.deps.storage.remove(ME_KEY);
    this.changed();
  }
}

export const authStore = new AuthStore();
