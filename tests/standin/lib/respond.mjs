// Writes one HTTP answer, with the faults a test may script on it: a delay before the head,
// a body trickled in pieces, a body cut off mid-stream, or a connection dropped unanswered.
import { setTimeout as sleep } from 'node:timers/promises';

const JSON_TYPE = 'application/json; charset=utf-8';

/** An answer with a JSON body. */
export function json(status, value, headers = {}) {
  return { status, headers: { 'content-type': JSON_TYPE, ...headers }, body: Buffer.from(JSON.stringify(value)) };
}

/** Server-sent events: objects become "data: <JSON>" events, strings are written as they are. */
export function sse(events, status = 200) {
  return {
    status,
    headers: { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' },
    pieces: events.map((e) => Buffer.from(typeof e === 'string' ? e : `data: ${JSON.stringify(e)}\r\n\r\n`)),
    stream: true,
  };
}

function bodyOf(answer) {
  if (answer.bodyBase64 !== undefined) return { body: Buffer.from(answer.bodyBase64, 'base64') };
  if (answer.body === undefined) return { body: Buffer.alloc(0) };
  if (typeof answer.body === 'string') return { body: Buffer.from(answer.body) };
  return { body: Buffer.from(JSON.stringify(answer.body)), type: JSON_TYPE };
}

/**
 * The answer a test scripted, when it says what to answer (a status or a body of its own);
 * null when it only changes how the normal answer is delivered.
 */
export function scriptedAnswer(script) {
  if (!script) return null;
  if (script.events !== undefined) return sse(script.events, script.status ?? 200);
  const replaces = ['status', 'body', 'bodyBase64'].some((k) => script[k] !== undefined);
  if (!replaces) return null;
  const { body, type } = bodyOf(script);
  return { status: script.status ?? 200, headers: type ? { 'content-type': type } : {}, body };
}

function piecesOf(answer, script) {
  if (answer.pieces) return answer.pieces;
  const body = answer.body ?? Buffer.alloc(0);
  const size = script?.trickle?.chunkBytes;
  if (!size) return body.length ? [body] : [];
  const pieces = [];
  for (let i = 0; i < body.length; i += size) pieces.push(body.subarray(i, i + size));
  return pieces;
}

function write(res, buffer) {
  return new Promise((resolve) => res.write(buffer, () => resolve()));
}

/**
 * Sends the answer as the script says. Fields read from the script: delayMs, drop, headers,
 * trickle {chunkBytes, intervalMs}, intervalMs (between pieces or events), cutAfterBytes,
 * cutAfterPieces. Answers what happened, for the request log.
 */
export async function deliver(req, res, answer, script, signal) {
  const socket = req.socket;
  if (script?.delayMs) await sleep(script.delayMs, undefined, { signal });
  if (script?.drop) {
    socket.destroy();
    return { dropped: true };
  }
  const pieces = piecesOf(answer, script);
  const total = pieces.reduce((n, p) => n + p.length, 0);
  const headers = { ...answer.headers, ...(script?.headers ?? {}) };
  if (!answer.stream && !Object.keys(headers).some((h) => h.toLowerCase() === 'content-length')) {
    headers['content-length'] = String(total);
  }
  res.writeHead(answer.status, headers);
  res.flushHeaders();
  const interval = script?.trickle?.intervalMs ?? script?.intervalMs ?? (answer.stream ? 5 : 0);
  const cutBytes = script?.cutAfterBytes;
  const cutPieces = script?.cutAfterPieces;
  let sent = 0;
  for (let i = 0; i < pieces.length; i++) {
    if (i > 0 && interval > 0) await sleep(interval, undefined, { signal });
    if (cutPieces !== undefined && i >= cutPieces) return cut(res, sent);
    let piece = pieces[i];
    if (cutBytes !== undefined && sent + piece.length > cutBytes) piece = piece.subarray(0, cutBytes - sent);
    if (piece.length) await write(res, piece);
    sent += piece.length;
    if (cutBytes !== undefined && sent >= cutBytes) return cut(res, sent);
  }
  if (cutBytes !== undefined || cutPieces !== undefined) return cut(res, sent);
  await new Promise((resolve) => res.end(resolve));
  return { status: answer.status, bytes: sent };
}

function cut(res, sent) {
  res.socket?.destroy();
  return { status: res.statusCode, bytes: sent, cut: true };
}
