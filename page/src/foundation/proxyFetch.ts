import type { NorvuBridge } from './bridge';
import type { HttpRequest, HttpResponse } from './adapterTypes';
import { HttpStreamEvent } from './records';

const DEFAULT_TIMEOUT_SECS = 60;

// Native code keys in-flight requests by id alone, so ids are page-wide and never reused.
let nextRequestId = 1;

function abortError(): DOMException {
  return new DOMException('Aborted', 'AbortError');
}

function errorFrom(reason: unknown): Error {
  return new Error(typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason));
}

function streamEventFrom(message: unknown): HttpStreamEvent {
  const parsed = HttpStreamEvent.safeParse(message);
  return parsed.success ? parsed.data : { kind: 'error', message: 'Malformed response stream' };
}

/** The page's only way to make an HTTP request: through the native proxy's http_request. */
export async function proxyFetch(bridge: NorvuBridge, request: HttpRequest): Promise<HttpResponse> {
  const id = nextRequestId++;
  const signal = request.signal;
  const queue: HttpStreamEvent[] = [];
  let wake: (() => void) | undefined;
  const wakeReader = () => {
    const resume = wake;
    wake = undefined;
    resume?.();
  };

  if (signal?.aborted) throw abortError();

  const channel = bridge.channel((message) => {
    queue.push(streamEventFrom(message));
    wakeReader();
  });
  const onAbort = () => {
    void bridge.invoke('http_cancel', { id }).catch(() => undefined);
    wakeReader();
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  const release = () => {
    signal?.removeEventListener('abort', onAbort);
    bridge.closeChannel(channel);
  };

  let status: unknown;
  try {
    status = await bridge.invoke('http_request', {
      request: {
        id,
        method: request.method,
        url: request.url,
        headers: request.headers ?? {},
        body: request.body ?? null,
        timeoutSecs: request.timeout ?? DEFAULT_TIMEOUT_SECS,
      },
      onEvent: channel,
    });
  } catch (reason) {
    release();
    throw errorFrom(reason);
  }
  if (typeof status !== 'number') {
    release();
    void bridge.invoke('http_cancel', { id }).catch(() => undefined);
    throw new Error('Malformed response status');
  }

  async function* chunks(): AsyncGenerator<string> {
    // Set when the native stream finished by itself; otherwise leaving the
    // loop means the reader gave up and the native request must stop too.
    let finished = false;
    try {
      for (;;) {
        while (queue.length === 0) {
          if (signal?.aborted) {
            finished = true; // the abort handler already cancelled it
            return;
          }
          await new Promise<void>((resolve) => {
            wake = resolve;
          });
        }
        const event = queue.shift() as HttpStreamEvent;
        if (event.kind === 'chunk') {
          yield event.data;
        } else if (event.kind === 'end') {
          finished = true;
          return;
        } else {
          finished = true;
          throw new Error(event.message);
        }
      }
    } finally {
      release();
      if (!finished) void bridge.invoke('http_cancel', { id }).catch(() => undefined);
    }
  }

  return { status, chunks: chunks() };
}

/** Reads a streamed answer to its end as one text. */
export async function readAll(response: HttpResponse): Promise<string> {
  let text = '';
  for await (const piece of response.chunks) text += piece;
  return text;
}
