// Small clients for the contract tests: HTTP(S) with the test CA and timings per piece of body,
// and WebSocket connections that collect what the server sends.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import WebSocket from 'ws';

/**
 * One request; answers {status, headers, text, json, pieces: [{at, bytes}], headAt, error}.
 * A connection that breaks is reported in `error` (with what arrived before), not thrown.
 */
export function request(url, { method = 'GET', headers = {}, body, ca } = {}) {
  const started = performance.now();
  const lib = url.startsWith('https:') ? https : http;
  const payload = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
  return new Promise((resolve) => {
    const result = { status: 0, headers: {}, text: '', pieces: [], headAt: null, error: null };
    const chunks = [];
    const finish = () => {
      result.text = Buffer.concat(chunks).toString('utf8');
      try { result.json = JSON.parse(result.text); } catch { result.json = undefined; }
      resolve(result);
    };
    const req = lib.request(url, { method, headers, ca: ca ? readFileSync(ca) : undefined, agent: false }, (res) => {
      result.status = res.statusCode;
      result.headers = res.headers;
      result.headAt = performance.now() - started;
      res.on('data', (d) => {
        chunks.push(d);
        result.pieces.push({ at: performance.now() - started, bytes: d.length });
      });
      res.on('end', finish);
      res.on('error', (e) => { result.error = e; finish(); });
      res.on('aborted', () => { result.error ??= new Error('aborted'); });
    });
    req.on('error', (e) => { result.error = e; finish(); });
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

/** The data lines of an event stream, as the page reads them (split at LF, CR dropped). */
export function dataEvents(text) {
  return text.split('\n').map((l) => l.replace(/\r$/, ''))
    .filter((l) => l.startsWith('data:')).map((l) => JSON.parse(l.slice(5).trim()));
}

/**
 * Opens a WebSocket; answers {ws, messages, closed} once open, or {error, status} when the
 * handshake is refused or the connection drops.
 */
export function openSocket(url, { headers = {}, ca } = {}) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { headers, ca: ca ? readFileSync(ca) : undefined });
    const session = { ws, messages: [], pings: 0 };
    session.closed = new Promise((done) => ws.on('close', (code, reason) => done({ code, reason: `${reason}` })));
    ws.on('message', (data, isBinary) => session.messages.push(isBinary ? { binary: data.length } : JSON.parse(`${data}`)));
    ws.on('ping', () => { session.pings += 1; });
    ws.on('open', () => resolve(session));
    ws.on('unexpected-response', (req, res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
    });
    ws.on('error', (error) => resolve({ error }));
  });
}

/** Waits until check() is true (polling), failing after timeoutMs. */
export async function until(check, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 10));
  }
}

export const LISTEN_QUERY =
  'model=nova-3&interim_results=true&smart_format=true&punctuate=true&encoding=linear16' +
  '&sample_rate=16000&channels=1&language=en&endpointing=300&mip_opt_out=true';
