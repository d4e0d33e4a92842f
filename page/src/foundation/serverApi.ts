import { adapter, readAll } from './adapter';
import type { Adapter } from './adapterTypes';
import { serverBase } from './serverBase';

export { aiBase, defaultServer, serverBase, setServerOverride } from './serverBase';

type Reply = Record<string, unknown>;

function serverMessage(status: number, code: string): string {
  if (status === 401) return 'Your sign-in expired. Sign in again.';
  if (status === 503) return "norvu's server isn't fully set up yet. Try again later.";
  if (status === 0) return "Couldn't reach norvu. Check your connection.";
  return code === '' ? `norvu server error ${status}.` : `norvu server error ${status} (${code}).`;
}

/** A failed server call; status 0 = unreachable, 200 = an answer the page cannot use. */
export class ServerError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    readonly body: Reply = {},
  ) {
    super(serverMessage(status, code));
    this.name = 'ServerError';
  }
}

function isObject(value: unknown): value is Reply {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseReply(text: string): unknown {
  if (text === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/** One JSON request to the vendor's server through the native proxy. */
export async function serverRequest(
  token: string | undefined,
  method: string,
  path: string,
  body?: unknown,
  timeout = 20,
  http: Adapter['http'] = (request) => adapter.http(request),
): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let response;
  try {
    response = await http({
      method,
      url: serverBase() + path,
      headers,
      ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
      timeout,
    });
  } catch {
    throw new ServerError(0, 'network');
  }
  const reply = parseReply(await readAll(response));
  if (response.status < 200 || response.status >= 300) {
    const code = isObject(reply) && typeof reply.error === 'string' ? reply.error : '';
    throw new ServerError(response.status, code, isObject(reply) ? reply : {});
  }
  return reply;
}

export interface AccountProfile {
  email: string | null;
  name: string | null;
}

/** The account profile of a /api/v1/me reply (or its cached copy); absent unless an object. */
export function parseAccount(reply: unknown): AccountProfile | undefined {
  if (!isObject(reply)) return undefined;
  return {
    email: typeof reply.email === 'string' ? reply.email : null,
    name: typeof reply.name === 'string' ? reply.name : null,
  };
}

export interface PushResult {
  status: string;
  stale: unknown[];
}

export type CalendarReply<E> = { connected: true; events: E[] } | { connected: false; connectUrl: string | undefined };

function badResponse(reply: unknown): ServerError {
  return new ServerError(200, 'bad_response', isObject(reply) ? reply : {});
}

export function makeServerApi(http: Adapter['http']) {
  const request = (token: string | undefined, method: string, path: string, body?: unknown, timeout = 20) =>
    serverRequest(token, method, path, body, timeout, http);
  return {
    async me(token: string): Promise<AccountProfile> {
      const reply = await request(token, 'GET', '/api/v1/me');
      const profile = parseAccount(reply);
      if (!profile) throw badResponse(reply);
      return profile;
    },

    signOut(token: string): Promise<unknown> {
      return request(token, 'POST', '/api/v1/auth/signout');
    },

    async syncPush(token: string, changes: unknown[]): Promise<PushResult[]> {
      const reply = await request(token, 'POST', '/api/v1/sync/push', { changes }, 90);
      const results = isObject(reply) ? reply.results : undefined;
      if (!Array.isArray(results)) throw badResponse(reply);
      return results.map((entry: unknown) => ({
        status: isObject(entry) && typeof entry.status === 'string' ? entry.status : '',
        stale: isObject(entry) && Array.isArray(entry.stale) ? entry.stale : [],
      }));
    },

    /** The pull reply as `parse` (the sync protocol's reader) validates it. */
    async syncPull<R>(token: string, since: number, parse: (reply: unknown) => R | undefined): Promise<R> {
      const reply = await request(token, 'GET', `/api/v1/sync/pull?since=${since}`, undefined, 90);
      const parsed = parse(reply);
      if (parsed === undefined) throw badResponse(reply);
      return parsed;
    },

    feedback(token: string | undefined, fields: Record<string, unknown>): Promise<unknown> {
      return request(token, 'POST', '/api/v1/feedback', { ...fields, source: 'linux' });
    },

    /** Coming events, each read by `readEvent` (the call record's event reader); unreadable ones dropped. */
    async calendar<E>(
      token: string,
      readEvent: (value: unknown) => E | undefined,
      days = 14,
    ): Promise<CalendarReply<E>> {
      const reply = await request(token, 'GET', `/api/v1/calendar/events?days=${days}`);
      if (isObject(reply) && reply.connected === true) {
        const list = Array.isArray(reply.events) ? reply.events : [];
        const events = list.map(readEvent).filter((event): event is E => event !== undefined);
        return { connected: true, events };
      }
      const connectUrl = isObject(reply) && typeof reply.connectUrl === 'string' ? reply.connectUrl : undefined;
      return { connected: false, connectUrl };
    },
  };
}

export type ServerApi = ReturnType<typeof makeServerApi>;

/** The vendor server's endpoints, reached through the adapter's proxied fetch. */
export const ServerApi: ServerApi = makeServerApi((request) => adapter.http(request));
