// The streaming speech service at /v1/listen: checks the handshake (query and bearer token),
// takes binary audio frames and the JSON control messages, and sends result messages as the
// test scripted them (or one final result every few frames by default).
import { setTimeout as sleep } from 'node:timers/promises';
import { WebSocketServer } from 'ws';
import { bearerOf } from './routes.mjs';

const FIXED_QUERY = [
  ['model', 'nova-3'], ['interim_results', 'true'], ['smart_format', 'true'], ['punctuate', 'true'],
  ['encoding', 'linear16'], ['sample_rate', '16000'], ['channels', '1'], ['language', null],
  ['endpointing', '300'], ['mip_opt_out', 'true'],
];

/** Why the query of a listen request is refused, or null when it is what the service expects. */
export function queryProblem(search) {
  const raw = search.startsWith('?') ? search.slice(1) : search;
  const pairs = [...new URLSearchParams(raw)];
  for (let i = 0; i < FIXED_QUERY.length; i++) {
    const [key, value] = FIXED_QUERY[i];
    const got = pairs[i];
    if (!got || got[0] !== key) return `parameter ${i + 1} must be "${key}"`;
    if (value !== null && got[1] !== value) return `"${key}" must be "${value}"`;
  }
  const language = pairs[7][1];
  const extra = pairs.slice(FIXED_QUERY.length);
  const allowed = language === 'multi' ? ['language_hint', 3] : language === 'en' ? ['keyterm', 50] : [null, 0];
  if (extra.some(([k]) => k !== allowed[0])) return `unexpected parameter for language "${language}"`;
  if (extra.length > allowed[1]) return `too many "${allowed[0]}" parameters`;
  // The client must write the query with the form-encoding rules (space as "+", the rest as %XX).
  if (new URLSearchParams(pairs).toString() !== raw) return 'query is not form-encoded';
  return null;
}

/** A Results message in the service's shape. */
export function resultsMessage(transcript, isFinal = true, extra = {}) {
  return {
    type: 'Results', channel_index: [0, 1], duration: 1.0, start: 0.0,
    is_final: isFinal, speech_final: isFinal,
    channel: { alternatives: [{ transcript, confidence: 0.99, words: [] }] },
    metadata: { request_id: 'standin', model_info: { name: 'standin' } },
    ...extra,
  };
}

function refuse(socket, status, body) {
  const text = JSON.stringify(body);
  socket.end(`HTTP/1.1 ${status} Refused\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`);
}

export class SpeechService {
  constructor(state, signal) {
    this.state = state;
    this.signal = signal;
    this.sockets = new Set();
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 16 * 1024 * 1024 });
  }

  closeAll() {
    for (const ws of this.sockets) ws.terminate();
    this.sockets.clear();
  }

  async upgrade(req, socket, head, protocol, route, script) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const record = this.state.record({
      route, kind: 'websocket', protocol, method: req.method, path: url.pathname, search: url.search,
      query: [...url.searchParams], headers: req.headers, frames: [], sent: [], outcome: 'pending',
    });
    socket.on('error', () => {});
    if (route !== 'listen') {
      record.outcome = 'refused 404';
      return refuse(socket, 404, { err_code: 'NOT_FOUND', err_msg: 'no such socket' });
    }
    if (script?.delayMs) await sleep(script.delayMs, undefined, { signal: this.signal });
    if (script?.drop) {
      record.outcome = 'dropped';
      return socket.destroy();
    }
    if (script?.refuse) {
      record.outcome = `refused ${script.refuse}`;
      return refuse(socket, script.refuse, script.body ?? { err_code: 'REFUSED', err_msg: 'scripted refusal' });
    }
    const token = bearerOf(req.headers);
    if (token === null || (this.state.config.checkSpeechToken && !this.state.speechTokens.has(token))) {
      record.outcome = 'refused 401';
      return refuse(socket, 401, { err_code: 'INVALID_AUTH', err_msg: 'Invalid credentials.' });
    }
    const problem = queryProblem(url.search);
    if (problem) {
      record.outcome = 'refused 400';
      return refuse(socket, 400, { err_code: 'Bad Request', err_msg: problem });
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.session(ws, record, script ?? {}));
  }

  session(ws, record, script) {
    this.sockets.add(ws);
    record.outcome = 'open';
    record.openedAt = this.state.now();
    const plan = (script.send ?? []).map((step) => ({ ...step, done: false }));
    const every = script.resultsEvery ?? (script.send ? 0 : this.state.config.resultsEvery);
    const timers = [];
    let frames = 0;

    const send = (entry, data, options) => {
      if (ws.readyState !== ws.OPEN) return;
      ws.send(data, options);
      record.sent.push({ at: this.state.now(), ...entry });
    };
    const perform = (step) => {
      step.done = true;
      if (step.results !== undefined) {
        const r = step.results;
        send({ type: 'text', results: r }, JSON.stringify(resultsMessage(r.transcript ?? '', r.isFinal ?? true)));
      } else if (step.json !== undefined) {
        send({ type: 'text', json: step.json }, JSON.stringify(step.json));
      } else if (step.text !== undefined) {
        send({ type: 'text', text: step.text }, step.text);
      } else if (step.binaryBase64 !== undefined) {
        send({ type: 'binary' }, Buffer.from(step.binaryBase64, 'base64'), { binary: true });
      } else if (step.ping) {
        ws.ping();
        record.sent.push({ at: this.state.now(), type: 'ping' });
      } else if (step.close !== undefined) {
        record.sent.push({ at: this.state.now(), type: 'close', code: step.close });
        ws.close(step.close, step.reason ?? '');
      } else if (step.drop) {
        record.sent.push({ at: this.state.now(), type: 'drop' });
        ws.terminate();
      }
    };
    const performDue = () => {
      for (const step of plan) {
        if (!step.done && step.afterMs === undefined && (step.afterFrames ?? 0) <= frames) perform(step);
      }
    };

    for (const step of plan) {
      if (step.afterMs !== undefined) timers.push(setTimeout(() => perform(step), step.afterMs));
    }
    performDue();

    ws.on('message', (data, isBinary) => {
      const at = this.state.now();
      if (isBinary) {
        frames += 1;
        record.frames.push({ type: 'binary', size: data.length, at });
        if (every > 0 && frames % every === 0) {
          send({ type: 'text', results: { transcript: `heard ${frames} frames`, isFinal: true } },
            JSON.stringify(resultsMessage(`heard ${frames} frames`, true)));
        }
        performDue();
        return;
      }
      const text = data.toString('utf8');
      record.frames.push({ type: 'text', text, at });
      let kind = null;
      try { kind = JSON.parse(text)?.type ?? null; } catch { /* not JSON: logged, otherwise ignored */ }
      if (kind === 'CloseStream') this.closeStream(ws, script.onCloseStream ?? {}, perform);
    });
    ws.on('error', () => {});
    ws.on('close', (code, reason) => {
      timers.forEach(clearTimeout);
      this.sockets.delete(ws);
      record.outcome = 'closed';
      record.closed = { at: this.state.now(), code, reason: reason.toString('utf8') };
    });
  }

  // Like the real service: flush what is left as results, say goodbye with metadata, close.
  closeStream(ws, onClose, perform) {
    const steps = onClose.send ?? [{ json: { type: 'Metadata', request_id: 'standin', channels: 1 } }];
    for (const step of steps) perform({ ...step });
    if ((onClose.close ?? true) && ws.readyState === ws.OPEN) ws.close(1000, '');
  }
}
