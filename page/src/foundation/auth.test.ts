import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTH_STATE_KEY, AuthStore, authTexts, ME_KEY, newSignInState, parseSignInLink } from './auth';
import type { AccountProfile } from './serverApi';
import { ServerError } from './serverApi';
import { deferred } from './testing/fakeBridge';

const TOKEN_A = 'nrv_AAAAAAAAAAAAAAAAAAAA';
const TOKEN_B = 'nrv_BBBBBBBBBBBBBBBBBBBB';
const profile = (email: string): AccountProfile => ({ email, name: null });

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    values,
    get: (key: string) => values.get(key),
    set: (key: string, text: string) => void values.set(key, text),
    remove: (key: string) => void values.delete(key),
  };
}

function setup(options: { saved?: string; storage?: Record<string, string> } = {}) {
  let saved = options.saved;
  const adapter = {
    getToken: vi.fn(async () => saved),
    setToken: vi.fn(async (token: string) => {
      saved = token;
    }),
    clearToken: vi.fn(async () => {
      saved = undefined;
    }),
    openURL: vi.fn(async (_url: string) => undefined),
  };
  const answers: ReturnType<typeof deferred<AccountProfile>>[] = [];
  const server = {
    me: vi.fn((_token: string) => {
      const answer = deferred<AccountProfile>();
      answers.push(answer);
      return answer.promise;
    }),
    signOut: vi.fn(async () => ({})),
  };
  const storage = memoryStorage(options.storage);
  let clock = 100_000;
  const store = new AuthStore({ adapter, server, storage, now: () => clock });
  return { store, adapter, server, storage, answers, advance: (ms: number) => (clock += ms) };
}

describe('parseSignInLink', () => {
  it.each([
    ['usual form', `norvu://auth?token=${TOKEN_A}&state=s1`, 's1', { token: TOKEN_A }],
    ['without slashes', `norvu:auth?token=${TOKEN_A}&state=s1`, 's1', { token: TOKEN_A }],
    ['trailing slash', `norvu://auth/?token=${TOKEN_A}&state=s1`, 's1', { token: TOKEN_A }],
    ['other host', `norvu://login?token=${TOKEN_A}&state=s1`, 's1', { error: authTexts.notSignInLink }],
    ['other scheme', `https://auth?token=${TOKEN_A}&state=s1`, 's1', { error: authTexts.notSignInLink }],
    ['not a URL', 'auth token', 's1', { error: authTexts.notSignInLink }],
    ['no sign-in started', `norvu://auth?token=${TOKEN_A}&state=s1`, undefined, { error: authTexts.otherAttempt }],
    ['other state', `norvu://auth?token=${TOKEN_A}&state=s2`, 's1', { error: authTexts.otherAttempt }],
    ['no token', 'norvu://auth?state=s1', 's1', { error: authTexts.noToken }],
    ['token of the wrong form', 'norvu://auth?token=nrv_x%22%3E&state=s1', 's1', { error: authTexts.noToken }],
  ])('%s', (_name, url, state, expected) => {
    expect(parseSignInLink(url, state)).toEqual(expected);
  });

  it('makes 43-character URL-safe states', () => {
    expect(newSignInState()).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });
});

describe('AuthStore', () => {
  it('loads the saved token with the cached profile, then refreshes it', async () => {
    const { store, answers, storage } = setup({
      saved: TOKEN_A,
      storage: { [ME_KEY]: '{"email":"old@x","name":"Old"}' },
    });
    const loading = store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    expect(store).toMatchObject({ loaded: true, token: TOKEN_A, me: { email: 'old@x', name: 'Old' } });
    answers[0]?.resolve(profile('new@x'));
    await loading;
    expect(store.me).toEqual(profile('new@x'));
    expect(storage.get(ME_KEY)).toBe('{"email":"new@x","name":null}');
  });

  it('shows a read failure and stays signed out', async () => {
    const { store, adapter } = setup();
    adapter.getToken.mockRejectedValueOnce('Secret Service unavailable');
    await store.load();
    expect(store).toMatchObject({ loaded: true, token: undefined, error: authTexts.readFailed });
  });

  it('runs one refresh at a time', async () => {
    const { store, server, answers } = setup({ saved: TOKEN_A });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    const again = store.refresh();
    store.refreshIfStale(0);
    expect(server.me).toHaveBeenCalledOnce();
    answers[0]?.resolve(profile('a@x'));
    await again;
  });

  it('drops a late profile for a token that was replaced meanwhile', async () => {
    const { store, answers } = setup({ saved: TOKEN_A });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    const signingIn = store.useToken(TOKEN_B);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[0]?.resolve(profile('a@x'));
    await Promise.resolve();
    expect(store.me).toBeUndefined();
    answers[1]?.resolve(profile('b@x'));
    await signingIn;
    expect(store.me).toEqual(profile('b@x'));
  });

  it('ignores a late 401 for an account already signed out', async () => {
    const { store, answers, adapter } = setup({ saved: TOKEN_A });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    await store.signOut();
    void store.useToken(TOKEN_B);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[0]?.reject(new ServerError(401, ''));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.token).toBe(TOKEN_B);
    expect(store.error).toBeUndefined();
    expect(adapter.clearToken).toHaveBeenCalledOnce();
  });

  it('signs out on a 401 and keeps the account on other failures', async () => {
    const { store, answers, storage } = setup({ saved: TOKEN_A, storage: { [ME_KEY]: '{"email":"a@x"}' } });
    const loading = store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0]?.reject(new ServerError(0, 'network'));
    await loading;
    expect(store).toMatchObject({
      token: TOKEN_A,
      me: { email: 'a@x' },
      error: "Couldn't reach norvu. Check your connection.",
    });

    const refreshing = store.refresh();
    answers[1]?.reject(new ServerError(401, 'unauthorized'));
    await refreshing;
    expect(store).toMatchObject({ token: undefined, me: undefined, error: authTexts.expired });
    expect(storage.get(ME_KEY)).toBeUndefined();
  });

  it('keeps the shown profile for the same token and clears it for another', async () => {
    const { store, answers } = setup({ saved: TOKEN_A, storage: { [ME_KEY]: '{"email":"a@x"}' } });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0]?.resolve(profile('a@x'));
    await vi.waitFor(() => expect(store.refreshing).toBeUndefined());
    void store.useToken(TOKEN_A);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(store.me).toEqual(profile('a@x'));
    void store.useToken(TOKEN_B);
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    expect(store.me).toBeUndefined();
  });

  it('completes a browser sign-in only with the link of the stored attempt', async () => {
    const { store, adapter, storage, answers } = setup();
    await store.signIn();
    const opened = new URL(adapter.openURL.mock.calls[0]?.[0] ?? '');
    const state = opened.searchParams.get('state') ?? '';
    expect(opened.pathname).toBe('/desktop/auth');
    expect(opened.searchParams.get('platform')).toBe('linux');
    expect(storage.get(AUTH_STATE_KEY)).toBe(state);
    expect(store.signingIn).toBe(true);

    await store.handleDeepLink(`norvu://auth?token=${TOKEN_A}&state=wrong`);
    expect(store).toMatchObject({ error: authTexts.otherAttempt, signingIn: true, token: undefined });

    const done = store.handleDeepLink(`norvu://auth?token=${TOKEN_A}&state=${state}`);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    expect(store).toMatchObject({ token: TOKEN_A, signingIn: false, error: undefined });
    expect(storage.get(AUTH_STATE_KEY)).toBeUndefined();
    answers[0]?.resolve(profile('a@x'));
    await done;
  });

  it.each([
    [`  ${TOKEN_A}\n`, TOKEN_A, undefined],
    [`nrv_${'x'.repeat(19)}`, undefined, authTexts.badPastedToken],
    ['sk_live_abcdefghijklmnopqrstuvwxyz', undefined, authTexts.badPastedToken],
  ])('pasted token %j', async (text, token, error) => {
    const { store, answers } = setup();
    const pasting = store.usePastedToken(text);
    if (token) {
      await vi.waitFor(() => expect(answers).toHaveLength(1));
      answers[0]?.resolve(profile('a@x'));
    }
    await pasting;
    expect(store.token).toBe(token);
    expect(store.error).toBe(error);
  });

  it('a refused save leaves the store as it was and shows why', async () => {
    const { store, adapter } = setup();
    adapter.setToken.mockRejectedValueOnce('not a norvu token');
    await store.usePastedToken(TOKEN_A);
    expect(store).toMatchObject({ token: undefined, error: 'not a norvu token' });
  });

  it('signing out tells the server with the old token; a failed removal stops it', async () => {
    const { store, adapter, server, answers } = setup({ saved: TOKEN_A });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    adapter.clearToken.mockRejectedValueOnce('locked');
    await store.signOut();
    expect(store).toMatchObject({ token: TOKEN_A, error: authTexts.removeFailed });
    expect(server.signOut).not.toHaveBeenCalled();
    await store.signOut();
    expect(store.token).toBeUndefined();
    expect(server.signOut).toHaveBeenCalledWith(TOKEN_A);
  });

  it('tokenRejected refreshes only when 5 s passed since the last refresh', async () => {
    const { store, server, answers, advance } = setup({ saved: TOKEN_A });
    void store.load();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0]?.resolve(profile('a@x'));
    await vi.waitFor(() => expect(store.refreshing).toBeUndefined());
    advance(4_999);
    store.tokenRejected();
    expect(server.me).toHaveBeenCalledTimes(1);
    advance(1);
    store.tokenRejected();
    expect(server.me).toHaveBeenCalledTimes(2);
  });
});

beforeEach(() => localStorage.clear());
