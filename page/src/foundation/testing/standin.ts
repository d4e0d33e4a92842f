// The local stand-in of the vendor server (tests/standin) for page tests that run in Node, and the
// proxied fetch as native code would serve it to the page.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import type { HttpRequest, HttpResponse } from '../adapterTypes';
import { setServerOverride } from '../serverApi';

export interface RecordedRequest {
  method: string;
  path: string;
  /** The raw query, with its "?". */
  search?: string;
  headers: Record<string, string>;
  json?: unknown;
  /** What the stand-in answered: cut when it closed the connection mid-body. */
  answer?: { status: number; cut?: boolean; dropped?: boolean };
}

export interface Standin {
  httpUrl: string;
  script(route: string, answer: object | object[]): Promise<unknown>;
  config(partial: object): Promise<unknown>;
  requests(filter?: { route?: string }): Promise<RecordedRequest[]>;
  waitForRequests(
    filter: { route?: string },
    options?: { count?: number; timeoutMs?: number },
  ): Promise<RecordedRequest[]>;
  reset(): Promise<unknown>;
  /** What an account's backup holds (the default account's when none is named). */
  syncData(account?: string): Promise<unknown>;
  configureSync(settings: {
    account?: string;
    refuseWith?: string | null;
    pageSize?: number;
    pollSeconds?: number;
  }): Promise<unknown>;
  resetSync(account?: string): Promise<unknown>;
  stop(): Promise<unknown>;
}

const clientFile = fileURLToPath(new URL('../../../../tests/standin/client.mjs', import.meta.url));

/** The stand-in lives beside the page in the repository; a page checked out alone skips these tests. */
export const standinPresent = existsSync(clientFile);

export async function startStandin(): Promise<Standin> {
  const client = (await import(/* @vite-ignore */ clientFile)) as { startStandin: () => Promise<Standin> };
  return client.startStandin();
}

/**
 * Status first, then the body in pieces, as http_request answers. As there, the caller's abort fails
 * the request before its head and ends the body quietly after it; a connection lost mid-body fails.
 */
export async function nodeHttp(request: HttpRequest): Promise<HttpResponse> {
  const timeout = AbortSignal.timeout((request.timeout ?? 60) * 1000);
  const response = await fetch(request.url, {
    method: request.method,
    headers: request.headers ?? {},
    ...(request.body !== undefined ? { body: request.body } : {}),
    signal: request.signal ? AbortSignal.any([request.signal, timeout]) : timeout,
  });
  async function* chunks(): AsyncGenerator<string> {
    const decoder = new TextDecoder();
    const reader = response.body?.getReader();
    for (;;) {
      let piece: ReadableStreamReadResult<Uint8Array> | undefined;
      try {
        piece = await reader?.read();
      } catch (error) {
        if (request.signal?.aborted) return;
        throw error;
      }
      if (!piece || piece.done) break;
      yield decoder.decode(piece.value, { stream: true });
    }
    const rest = decoder.decode();
    if (rest) yield rest;
  }
  return { status: response.status, chunks: chunks() };
}

/**
 * Starts the stand-in for the calling test file, points the server client at it and resets it
 * before each test; answers the running stand-in.
 */
export function useStandin(): () => Standin {
  let standin: Standin | undefined;
  beforeAll(async () => {
    standin = await startStandin();
    setServerOverride(standin.httpUrl);
  }, 20_000);
  afterAll(async () => {
    setServerOverride(null);
    await standin?.stop();
  });
  beforeEach(async () => {
    await standin?.reset();
  });
  return () => {
    if (!standin) throw new Error('the stand-in did not start');
    return standin;
  };
}
