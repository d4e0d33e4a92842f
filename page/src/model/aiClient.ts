// The one client of the language-model proxy: every model request of the page goes through it.
import type { HttpRequest, HttpResponse } from '../foundation/adapterTypes';
import { cutChars } from '../foundation/strings';
import { PromptDefinition } from '../text/promptPack';
import { AiError } from './aiError';
import type { AiClientSettings } from './aiSettings';
import { readReplyStream } from './replyStream';
import { thinkingOptions, type ThinkingMemory, type ThinkingOption } from './thinkingMemory';

export interface AiClientOptions extends Omit<AiClientSettings, 'model' | 'maxOutputTokens' | 'webSearch'> {
  model?: string;
  maxOutputTokens?: number;
  webSearch?: boolean;
  thinking: ThinkingMemory;
}

/** A picture sent with the question (a screenshot: JPEG as Base64 without prefix). */
export interface AiImage {
  mime: string;
  data: string;
}

/** How the system prompt travels: in the request itself, or as a prompt cache made earlier. */
export type RunMode = { kind: 'inline'; system: string } | { kind: 'cached'; name: string };

const DEFAULT_MODEL = 'gemini-flash-lite-latest';
const GOOGLE_API = 'https://generativelanguage.googleapis.com';
const PROXY_NAMES: Readonly<Record<string, string>> = {
  'gemini-flash-lite-latest': 'fast',
  'gemini-flash-latest': 'smart',
};
const GENERATE_TIMEOUT = 30;
const SMALL_TIMEOUT = 10;
const ERROR_TEXT_LIMIT = 300;

// Visible output keeps its whole limit: the thinking allowance comes on top of it.
const LARGEST_BUDGET = Math.max(0, ...thinkingOptions.map((option) => (option.kind === 'budget' ? option.budget : 0)));

function hostOf(url: string): string {
  const scheme = url.indexOf('://');
  const rest = scheme >= 0 ? url.slice(scheme + 3) : url;
  const slash = rest.indexOf('/');
  return slash >= 0 ? rest.slice(0, slash) : rest;
}

function thinkingConfig(option: ThinkingOption): object | undefined {
  if (option.kind === 'level') return { thinkingLevel: option.level };
  if (option.kind === 'budget') return { thinkingBudget: option.budget };
  return undefined;
}

async function drain(response: HttpResponse): Promise<string> {
  let text = '';
  for await (const piece of response.chunks) text += piece;
  return text;
}

/** The error an answer other than 200 stands for, with the proxy's message when it gave one. */
async function answerError(response: HttpResponse): Promise<AiError> {
  const body = await drain(response).catch(() => '');
  let message = cutChars(body, ERROR_TEXT_LIMIT);
  try {
    const parsed: unknown = JSON.parse(body);
    const error = typeof parsed === 'object' && parsed !== null ? (parsed as { error?: unknown }).error : undefined;
    if (typeof error === 'string') message = error;
    else if (typeof error === 'object' && error !== null) {
      const text = (error as { message?: unknown }).message;
      if (typeof text === 'string') message = text;
    }
  } catch {
    // Not JSON: the start of the body says what happened.
  }
  return new AiError(response.status, message);
}

export class AiClient {
  readonly apiKey: string;
  readonly model: string;
  readonly baseURL: string;
  readonly maxOutputTokens: number;
  readonly webSearch: boolean;
  readonly thinking: ThinkingMemory;
  private readonly http: (request: HttpRequest) => Promise<HttpResponse>;

  constructor(options: AiClientOptions) {
    this.apiKey = options.apiKey.trim();
    this.model = (options.model ?? '').trim().replace(/^models\//, '') || DEFAULT_MODEL;
    this.baseURL = options.baseURL.replace(/\/+$/, '');
    this.maxOutputTokens = options.maxOutputTokens ?? 1024;
    this.webSearch = options.webSearch ?? false;
    this.http = options.http;
    this.thinking = options.thinking;
  }

  /** Where the working thinking option is remembered: the proxy's host and the model. */
  get memoryKey(): string {
    return `${hostOf(this.baseURL)}/${this.model}`;
  }

  private get viaGoogle(): boolean {
    return this.baseURL.startsWith(GOOGLE_API);
  }

  /** The model's name on the wire: the proxy knows our models by short names. */
  get wireModel(): string {
    return this.viaGoogle ? this.model : (PROXY_NAMES[this.model] ?? this.model);
  }

  private headers(withBody: boolean): Record<string, string> {
    const headers: Record<string, string> = this.viaGoogle
      ? { 'x-goog-api-key': this.apiKey }
      : { Authorization: `Bearer ${this.apiKey}` };
    if (withBody) headers['Content-Type'] = 'application/json';
    return headers;
  }

  /** The reply's text pieces, with the system prompt sent in the request. */
  stream(system: string, user: string, signal?: AbortSignal, images: readonly AiImage[] = []): AsyncGenerator<string> {
    return this.run({ kind: 'inline', system }, user, images, signal);
  }

  /**
   * The reply's text pieces. The thinking options are tried in order until the model takes one (a 400
   * refuses it); the one that worked is remembered and sent alone next time.
   */
  async *run(mode: RunMode, user: string, images: readonly AiImage[], signal?: AbortSignal): AsyncGenerator<string> {
    if (!this.apiKey) throw AiError.missingKey();
    const memoryKey = this.memoryKey;
    const remembered = this.thinking.recall(memoryKey);
    const options = remembered ? [remembered] : thinkingOptions;
    for (const [index, option] of options.entries()) {
      const response = await this.http({
        method: 'POST',
        url: `${this.baseURL}/models/${this.wireModel}:streamGenerateContent?alt=sse`,
        headers: this.headers(true),
        body: this.generateBody(mode, user, images, option),
        timeout: GENERATE_TIMEOUT,
        signal,
      });
      if (response.status === 400 && index < options.length - 1) {
        await drain(response);
        continue;
      }
      if (response.status !== 200) {
        if (response.status === 400 && remembered) this.thinking.forget(memoryKey);
        throw await answerError(response);
      }
      this.thinking.remember(memoryKey, option);
      yield* readReplyStream(response.chunks, signal);
      return;
    }
  }

  private generateBody(mode: RunMode, user: string, images: readonly AiImage[], option: ThinkingOption): string {
    const parts: object[] = images.map((image) => ({ inline_data: { mime_type: image.mime, data: image.data } }));
    parts.push({ text: user });
    const allowance = option.kind === 'budget' ? Math.max(0, option.budget) : LARGEST_BUDGET;
    const body: Record<string, unknown> = {
      contents: [{ role: 'user', parts }],
      generationConfig: {
        temperature: PromptDefinition.temperature,
        maxOutputTokens: this.maxOutputTokens + allowance,
        thinkingConfig: thinkingConfig(option),
      },
    };
    if (mode.kind === 'inline') {
      body.system_instruction = { parts: [{ text: mode.system }] };
      if (this.webSearch) body.tools = [{ google_search: {} }];
    } else {
      body.cachedContent = mode.name;
    }
    return JSON.stringify(body);
  }

  /** A cheap request that opens the connection ahead of the first question; never fails. */
  async warmUp(): Promise<void> {
    try {
      const response = await this.http({
        method: 'GET',
        url: `${this.baseURL}/models?pageSize=1`,
        headers: this.headers(false),
        timeout: SMALL_TIMEOUT,
      });
      await drain(response);
    } catch {
      // Only a head start: the first real request opens the connection anyway.
    }
  }

  /** Caches a system prompt on the proxy; answers the cache's name. */
  async createCache(system: string, ttlSeconds: number, displayName: string): Promise<string> {
    if (!this.apiKey) throw AiError.missingKey();
    const body: Record<string, unknown> = {
      model: `models/${this.wireModel}`,
      systemInstruction: { parts: [{ text: system }] },
      ttl: `${ttlSeconds}s`,
      displayName,
    };
    if (this.webSearch) body.tools = [{ google_search: {} }];
    const response = await this.http({
      method: 'POST',
      url: `${this.baseURL}/cachedContents`,
      headers: this.headers(true),
      body: JSON.stringify(body),
      timeout: GENERATE_TIMEOUT,
    });
    if (response.status !== 200) throw await answerError(response);
    let name: unknown;
    try {
      name = (JSON.parse(await drain(response)) as { name?: unknown } | null)?.name;
    } catch {
      name = undefined;
    }
    if (typeof name !== 'string' || name === '') throw new AiError(200, 'cachedContents reply had no name');
    return name;
  }

  /** Removes a prompt cache; never fails (the proxy drops it at its time-out anyway). */
  async deleteCache(name: string): Promise<void> {
    try {
      const response = await this.http({
        method: 'DELETE',
        url: `${this.baseURL}/${name}`,
        headers: this.headers(false),
        timeout: SMALL_TIMEOUT,
      });
      await drain(response);
    } catch {
      // Swallowed on purpose.
    }
  }
}
