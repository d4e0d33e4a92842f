// One stand-in: an HTTP and an HTTPS server on 127.0.0.1 sharing the same routes, the speech
// socket on both (ws:// and wss://), and the control API.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCertificates } from './certs.mjs';
import { CONTROL_PREFIX, control } from './control.mjs';
import { deliver, scriptedAnswer } from './respond.mjs';
import { matchRoute } from './routes.mjs';
import { SpeechService } from './speech.mjs';
import { StandinState } from './state.mjs';

const HOST = '127.0.0.1';

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on('data', (p) => parts.push(p));
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function parseJson(body) {
  if (body.length === 0) return undefined;
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    return undefined;
  }
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => resolve(server.address().port));
  });
}

/**
 * Starts a stand-in. Options: httpPort and httpsPort (0: chosen by the system), stateDir (where
 * the test CA is written; a private temporary folder when absent, removed at close), updateDir
 * (a folder whose files are served under their paths, e.g. <dir>/linux/latest.json).
 */
export async function createStandin({ httpPort = 0, httpsPort = 0, stateDir, updateDir } = {}) {
  const ownDir = !stateDir;
  const dir = stateDir ?? mkdtempSync(join(tmpdir(), 'norvu-standin-'));
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const certs = makeTestCertificates(dir);
  const state = new StandinState();
  const aborter = new AbortController();
  const speech = new SpeechService(state, aborter.signal);
  const sockets = new Set();
  const standin = { state, urls: null };

  async function handle(req, res, protocol, origin) {
    try {
      const url = new URL(req.url, origin);
      const body = await readBody(req);
      if (url.pathname.startsWith(CONTROL_PREFIX)) {
        await deliver(req, res, control(standin, req.method, url, body), null, aborter.signal);
        return;
      }
      const route = matchRoute(req.method, url.pathname);
      const record = state.record({
        route: route.name, kind: 'http', protocol, method: req.method, path: url.pathname,
        search: url.search, query: [...url.searchParams], headers: req.headers,
        body: body.toString('utf8'), bodyBytes: body.length, json: parseJson(body),
      });
      const script = state.take(route.name);
      const answer = scriptedAnswer(script) ?? route.handler({
        state, req, url, body, json: record.json, params: route.params, origin, updateDir,
      });
      record.answer = await deliver(req, res, answer, script, aborter.signal);
      record.doneAt = state.now();
    } catch (error) {
      if (aborter.signal.aborted) return req.socket.destroy();
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: 'standin_failure', message: String(error?.message ?? error) }));
    }
  }

  function serve(server, protocol, port) {
    server.on('connection', (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    server.on('upgrade', (req, socket, head) => {
      const path = new URL(req.url, 'http://x').pathname;
      const route = path === '/v1/listen' ? 'listen' : `${req.method} ${path}`;
      speech.upgrade(req, socket, head, protocol === 'http' ? 'ws' : 'wss', route, state.take(route))
        .catch(() => socket.destroy());
    });
    return listen(server, port);
  }

  const plain = http.createServer();
  const secure = https.createServer({ key: certs.key, cert: certs.cert });
  let p1;
  let p2;
  try {
    p1 = await serve(plain, 'http', httpPort);
    p2 = await serve(secure, 'https', httpsPort);
  } catch (error) {
    plain.close();
    secure.close();
    if (ownDir) rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  const httpUrl = `http://${HOST}:${p1}`;
  const httpsUrl = `https://${HOST}:${p2}`;
  plain.on('request', (req, res) => handle(req, res, 'http', httpUrl));
  secure.on('request', (req, res) => handle(req, res, 'https', httpsUrl));

  standin.urls = {
    httpUrl, httpsUrl, wsUrl: `ws://${HOST}:${p1}`, wssUrl: `wss://${HOST}:${p2}`,
    controlUrl: `${httpUrl}${CONTROL_PREFIX.slice(0, -1)}`, caFile: certs.caFile,
  };
  standin.reset = () => {
    speech.closeAll();
    state.reset();
  };
  standin.close = async () => {
    aborter.abort();
    speech.closeAll();
    for (const socket of sockets) socket.destroy();
    await Promise.all([plain, secure].map((s) => new Promise((resolve) => s.close(() => resolve()))));
    if (ownDir) rmSync(dir, { recursive: true, force: true });
  };
  return standin;
}

