// The model proxy's settings for the signed-in user: what every language-model client is built from.
import { adapter } from '../foundation/adapter';
import type { HttpRequest, HttpResponse } from '../foundation/adapterTypes';
import { authStore } from '../foundation/auth';
import { prefsStore } from '../foundation/prefs';
import { aiBase } from '../foundation/serverBase';

/** The model proxy's transport: the adapter's fetch, telling the sign-in store about a 401. */
export async function aiHttp(request: HttpRequest): Promise<HttpResponse> {
  const response = await adapter.http(request);
  if (response.status === 401) authStore.tokenRejected();
  return response;
}

export interface AiClientSettings {
  apiKey: string;
  http: (request: HttpRequest) => Promise<HttpResponse>;
  baseURL: string;
  model: string;
  webSearch: boolean;
  maxOutputTokens: number;
}

/** What a model client for the signed-in user is built from; absent while signed out. */
export function aiClientSettings(
  options: { model?: string; maxOutputTokens?: number } = {},
): AiClientSettings | undefined {
  const token = authStore.token;
  if (!token) return undefined;
  return {
    apiKey: token,
    http: aiHttp,
    baseURL: aiBase(),
    model: options.model ?? prefsStore.prefs.model,
    webSearch: prefsStore.prefs.webSearch,
    maxOutputTokens: options.maxOutputTokens ?? 1024,
  };
}
