// The backup endpoints, with each account's data apart: the bearer token names the account (config
// `accounts`, else `me`), and the account's e-mail address, without letter case, keys its store.
import { json } from './respond.mjs';
import { changeProblem, SyncStore } from './syncStore.mjs';

// The client's limits: at most 100 changes, and at most this many bytes of changes together
// (one change alone may be larger).
const MAX_CHANGES = 100;
const MAX_PUSH_BYTES = 3_800_000;

/** The account profile a sign-in token stands for. */
export function accountOf(state, token) {
  const accounts = state.config.accounts;
  const own = typeof token === 'string' && Object.hasOwn(accounts, token) ? accounts[token] : null;
  return own && typeof own === 'object' ? own : state.config.me;
}

/** The key of an account's data: its e-mail address in lower case (the id when it has none). */
export function accountKey(profile) {
  return String(profile?.email ?? profile?.id ?? '').toLowerCase();
}

/** The store of an account named by e-mail address (the default account when none is given). */
export function syncStoreOf(state, account) {
  const key = account === undefined || account === null ? accountKey(state.config.me) : String(account).toLowerCase();
  let store = state.syncStores.get(key);
  if (!store) {
    store = new SyncStore();
    state.syncStores.set(key, store);
  }
  return store;
}

const invalid = (message) => json(400, { error: 'invalid_push', message });

export function syncPush(ctx, token) {
  const body = ctx.json;
  if (!body || typeof body !== 'object' || !Array.isArray(body.changes)) return invalid('the body must be {changes: [...]}');
  const { changes } = body;
  if (changes.length > MAX_CHANGES) return json(400, { error: 'too_many_changes' });
  const bytes = changes.reduce((n, c) => n + Buffer.byteLength(JSON.stringify(c) ?? ''), 0);
  if (changes.length > 1 && bytes > MAX_PUSH_BYTES) return json(413, { error: 'push_too_large' });
  for (let i = 0; i < changes.length; i++) {
    const problem = changeProblem(changes[i]);
    if (problem) return invalid(`changes[${i}]: ${problem}`);
  }
  const store = syncStoreOf(ctx.state, accountKey(accountOf(ctx.state, token)));
  return json(200, { results: store.push(changes) });
}

export function syncPull(ctx, token) {
  const since = ctx.url.searchParams.get('since') ?? '0';
  if (!/^[0-9]{1,15}$/.test(since)) return json(400, { error: 'invalid_since' });
  const store = syncStoreOf(ctx.state, accountKey(accountOf(ctx.state, token)));
  return json(200, store.pull(Number(since)));
}

/** Control: changes an account's refuseWith, pageSize and pollSeconds; answers what it holds. */
export function configureSync(state, settings) {
  if (settings === null || typeof settings !== 'object' || Array.isArray(settings)) {
    throw new Error('sync settings must be a JSON object');
  }
  const { account, refuseWith, pageSize, pollSeconds, ...rest } = settings;
  const unknown = Object.keys(rest);
  if (unknown.length) throw new Error(`unknown sync setting "${unknown[0]}"`);
  if (refuseWith !== undefined && refuseWith !== null && typeof refuseWith !== 'string') {
    throw new Error('refuseWith must be a status text or null');
  }
  if (pageSize !== undefined && (!Number.isInteger(pageSize) || pageSize < 1)) {
    throw new Error('pageSize must be a whole number above 0');
  }
  if (pollSeconds !== undefined && (typeof pollSeconds !== 'number' || !(pollSeconds > 0))) {
    throw new Error('pollSeconds must be a number above 0');
  }
  const store = syncStoreOf(state, account);
  if (refuseWith !== undefined) store.refuseWith = refuseWith;
  if (pageSize !== undefined) store.pageSize = pageSize;
  if (pollSeconds !== undefined) store.pollSeconds = pollSeconds;
  return store.snapshot();
}

/** Control: forgets one account's data and settings, or every account's. */
export function resetSync(state, account) {
  if (account === undefined || account === null) state.syncStores.clear();
  else state.syncStores.delete(String(account).toLowerCase());
}
