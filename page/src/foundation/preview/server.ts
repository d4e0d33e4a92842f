import type { HttpRequest, HttpResponse } from '../adapterTypes';
import { errorText } from '../errorText';
import { isoSeconds } from '../ids';
import { serverBase } from '../serverBase';
import { fakeModelReply, sleep, streamFakeReply } from './fakeReply';
import { sampleEvents, sampleUser } from './samples';

/** The sync server's reference model, plugged in by the sync feature. */
export interface PreviewSyncServer {
  /** One result per change; throws, storing nothing, when a change cannot be read. */
  push(changes: unknown[]): unknown[];
  pull(since: number): unknown;
}

export interface PreviewServerOptions {
  calendarOff: boolean;
  syncServer?: () => PreviewSyncServer | undefined;
}

async function* once(text: string): AsyncGenerator<string> {
  yield text;
}

function json(status: number, body: unknown): HttpResponse {
  return { status, chunks: once(body === undefined ? '' : JSON.stringify(body)) };
}

function parseBody(body: string | undefined): unknown {
  try {
    return body ? JSON.parse(body) : undefined;
  } catch {
    return undefined;
  }
}

function member(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;
}

function textOfParts(parts: unknown, which: 'first' | 'last'): string {
  if (!Array.isArray(parts) || parts.length === 0) return '';
  const text = member(which === 'first' ? parts[0] : parts[parts.length - 1], 'text');
  return typeof text === 'string' ? text : '';
}

function modelPrompt(body: unknown): { system: string; user: string } {
  const system = textOfParts(member(member(body, 'system_instruction'), 'parts'), 'first');
  const contents = member(body, 'contents');
  const first = Array.isArray(contents) ? contents[0] : undefined;
  return { system, user: textOfParts(member(first, 'parts'), 'last') };
}

function hasHeader(headers: Record<string, string> | undefined, name: string, test: (value: string) => boolean) {
  return Object.entries(headers ?? {}).some(([key, value]) => key.toLowerCase() === name && test(value));
}

/** The vendor server and model proxy as the preview fakes them. */
export async function previewServer(request: HttpRequest, options: PreviewServerOptions): Promise<HttpResponse> {
  if (request.signal?.aborted) throw new DOMException('Aborted', 'AbortError');
  const url = new URL(request.url);
  const path = url.pathname;
  if (path.endsWith('/api/v1/feedback')) return json(201, { ok: true });
  const authorised =
    hasHeader(request.headers, 'authorization', (value) => value.startsWith('Bearer ')) ||
    hasHeader(request.headers, 'x-goog-api-key', () => true);
  if (!authorised) return json(401, { error: 'unauthorized' });
  await sleep(120);

  const body = parseBody(request.body);
  if (path.endsWith('/api/v1/me')) return json(200, { email: sampleUser.email, name: sampleUser.name });
  if (path.endsWith('/api/v1/auth/signout')) return json(204, undefined);
  const sync = options.syncServer?.();
  if (sync && path.endsWith('/api/v1/sync/push')) {
    const changes = member(body, 'changes');
    try {
      return json(200, { results: sync.push(Array.isArray(changes) ? changes : []) });
    } catch (error) {
      // A push the model cannot read stores nothing, as the real server refuses it.
      return json(400, { error: 'invalid_push', message: errorText(error) });
    }
  }
  if (sync && path.endsWith('/api/v1/sync/pull')) {
    const since = Number(url.searchParams.get('since') ?? 0);
    return json(200, sync.pull(Number.isFinite(since) ? since : 0));
  }
  if (path.endsWith('/api/v1/calendar/events')) {
    if (options.calendarOff) return json(200, { connected: false, connectUrl: `${serverBase()}/account#calendar` });
    const events = sampleEvents(new Date()).map((event) => ({
      ...event,
      start: isoSeconds(event.start),
      end: isoSeconds(event.end),
    }));
    return json(200, { connected: true, events });
  }
  if (path.includes('/api/ai/v1/models') && path.endsWith(':streamGenerateContent')) {
    const { system, user } = modelPrompt(body);
    return { status: 200, chunks: streamFakeReply(fakeModelReply(system, user)) };
  }
  if (path.includes('/api/ai/v1/models')) return json(200, { models: [] });
  if (path.includes('/api/ai/v1/cachedContents')) {
    return json(404, { error: { code: 404, message: 'not in preview' } });
  }
  return json(404, { error: 'not_found' });
}
