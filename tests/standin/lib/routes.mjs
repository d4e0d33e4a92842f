// The normal answers of the vendor API, the model proxy and the update server, route by route.
// Each handler gets the parsed request and answers {status, headers, body} (or events).
import { existsSync, readFileSync, statSync } from 'node:fs';
import { resolve, sep } from 'node:path';
import { json, sse } from './respond.mjs';
import { accountOf, syncPull, syncPush } from './sync.mjs';

export function bearerOf(headers) {
  const match = /^Bearer (.*)$/.exec(headers.authorization ?? '');
  return match ? match[1] : null;
}

const unauthorized = () => json(401, { error: 'unauthorized' });

function signedIn(ctx) {
  return ctx.state.isSignIn(bearerOf(ctx.req.headers));
}

function aiError(code, status, message) {
  return json(code, { error: { code, message, status } });
}

// ---- vendor API ----

function sttToken(ctx) {
  if (!signedIn(ctx)) return unauthorized();
  const token = `stt_${ctx.state.newId('')}_${Math.random().toString(36).slice(2, 10)}`;
  ctx.state.speechTokens.add(token);
  return json(200, { token, expiresIn: ctx.state.config.speechTokenLifetime });
}

function me(ctx) {
  return signedIn(ctx) ? json(200, accountOf(ctx.state, bearerOf(ctx.req.headers))) : unauthorized();
}

function signOut(ctx) {
  return signedIn(ctx) ? json(200, { ok: true }) : unauthorized();
}

function calendar(ctx) {
  if (!signedIn(ctx)) return unauthorized();
  const days = ctx.url.searchParams.get('days');
  if (days === null || !/^[0-9]+$/.test(days) || Number(days) < 1 || Number(days) > 60) {
    return json(400, { error: 'invalid_days' });
  }
  const { calendar: cal, calendarConnectUrl } = ctx.state.config;
  return json(200, cal.connected ? cal : { connected: false, connectUrl: cal.connectUrl ?? calendarConnectUrl });
}

function feedback(ctx) {
  // Feedback may be sent signed out; a token that is sent must still be valid.
  if (ctx.req.headers.authorization !== undefined && !signedIn(ctx)) return unauthorized();
  const body = ctx.json;
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return json(400, { error: 'invalid_body' });
  if (typeof body.message !== 'string' || body.message.trim() === '') return json(400, { error: 'message_required' });
  if (body.message.length > 4000) return json(400, { error: 'message_too_long' });
  return json(200, { ok: true });
}

function backup(handler) {
  return (ctx) => (signedIn(ctx) ? handler(ctx, bearerOf(ctx.req.headers)) : unauthorized());
}

// ---- model proxy ----

function aiGuard(ctx) {
  return signedIn(ctx) ? null : aiError(401, 'UNAUTHENTICATED', 'Missing or invalid sign-in token.');
}

function textEvent(text, last) {
  const event = { candidates: [{ content: { parts: [{ text }], role: 'model' }, index: 0 }] };
  if (last) {
    event.candidates[0].finishReason = 'STOP';
    event.usageMetadata = { promptTokenCount: 12, candidatesTokenCount: 8, totalTokenCount: 20 };
  }
  return event;
}

/** Candidate events carrying the given text pieces, in the proxy's stream shape. */
export function textEvents(texts) {
  return texts.map((t, i) => textEvent(t, i === texts.length - 1));
}

function generate(ctx) {
  const denied = aiGuard(ctx);
  if (denied) return denied;
  const model = ctx.params.model;
  if (!ctx.state.config.aiModels.includes(model)) return aiError(404, 'NOT_FOUND', `models/${model} is not found.`);
  if (ctx.url.searchParams.get('alt') !== 'sse') return aiError(400, 'INVALID_ARGUMENT', 'alt=sse is required.');
  const body = ctx.json;
  if (!body || !Array.isArray(body.contents) || body.contents.length === 0) {
    return aiError(400, 'INVALID_ARGUMENT', 'contents must be a non-empty list.');
  }
  if (body.cachedContent !== undefined && !ctx.state.caches.has(body.cachedContent)) {
    return aiError(403, 'PERMISSION_DENIED', `CachedContent not found (or permission denied): ${body.cachedContent}`);
  }
  const words = ctx.state.config.aiReply.match(/\S+\s*/g) ?? [''];
  const third = Math.ceil(words.length / 3);
  const pieces = [0, 1, 2].map((i) => words.slice(i * third, (i + 1) * third).join('')).filter(Boolean);
  return sse(textEvents(pieces));
}

function listModels(ctx) {
  const denied = aiGuard(ctx);
  if (denied) return denied;
  const size = Number(ctx.url.searchParams.get('pageSize') ?? 50) || 50;
  const models = ctx.state.config.aiModels.map((m) => ({ name: `models/${m}`, displayName: m }));
  const page = { models: models.slice(0, size) };
  if (models.length > size) page.nextPageToken = String(size);
  return json(200, page);
}

function createCache(ctx) {
  const denied = aiGuard(ctx);
  if (denied) return denied;
  const body = ctx.json;
  const model = typeof body?.model === 'string' && body.model.startsWith('models/') ? body.model.slice(7) : null;
  if (!model || !ctx.state.config.aiModels.includes(model)) {
    return aiError(400, 'INVALID_ARGUMENT', 'model must name a known model as "models/<name>".');
  }
  if (body.ttl !== undefined && !/^[0-9]+(\.[0-9]+)?s$/.test(body.ttl)) {
    return aiError(400, 'INVALID_ARGUMENT', 'ttl must be a duration such as "1800s".');
  }
  const name = ctx.state.newId('cachedContents/c');
  const ttl = Number.parseFloat(body.ttl ?? '3600s');
  const created = new Date();
  const record = {
    name, model: body.model, displayName: body.displayName ?? '',
    createTime: created.toISOString(), expireTime: new Date(created.getTime() + ttl * 1000).toISOString(),
    usageMetadata: { totalTokenCount: Math.floor(JSON.stringify(body.systemInstruction ?? '').length / 4) },
  };
  ctx.state.caches.set(name, record);
  return json(200, record);
}

function deleteCache(ctx) {
  const denied = aiGuard(ctx);
  if (denied) return denied;
  const name = `cachedContents/${ctx.params.id}`;
  if (!ctx.state.caches.delete(name)) return aiError(404, 'NOT_FOUND', `${name} is not found.`);
  return json(200, {});
}

// ---- update server ----

function servedFile(ctx) {
  const own = ctx.state.config.files[ctx.url.pathname];
  if (own) {
    return {
      body: Buffer.from(own.bodyBase64 ?? '', 'base64'),
      type: own.contentType ?? 'application/octet-stream',
    };
  }
  if (!ctx.updateDir) return null;
  let wanted;
  try {
    wanted = decodeURIComponent(ctx.url.pathname);
  } catch {
    return null;
  }
  // Only the file the URL names: no step out of its folder, however it is encoded.
  if (wanted.includes('\\') || wanted.includes('\0') || wanted.split('/').some((s) => s === '..' || s === '.')) {
    return null;
  }
  const root = resolve(ctx.updateDir);
  const path = resolve(root, `.${wanted}`);
  if (!path.startsWith(root + sep) || !existsSync(path) || !statSync(path).isFile()) return null;
  return { body: readFileSync(path), type: 'application/octet-stream' };
}

function manifest(ctx) {
  let text;
  if (ctx.state.config.manifest !== null) {
    text = JSON.stringify(ctx.state.config.manifest);
  } else {
    const file = servedFile(ctx);
    if (!file) return { status: 204, headers: {}, body: Buffer.alloc(0) };
    text = file.body.toString('utf8');
  }
  const body = Buffer.from(text.replaceAll('{{base}}', ctx.origin));
  return { status: 200, headers: { 'content-type': 'application/json' }, body };
}

function updatePackage(ctx) {
  const file = servedFile(ctx);
  if (!file) return json(404, { error: 'not_found' });
  return { status: 200, headers: { 'content-type': file.type }, body: file.body };
}

// Route name, method, path pattern (named groups become params), handler.
const ROUTES = [
  ['stt.token', 'POST', /^\/api\/v1\/stt\/token$/, sttToken],
  ['me', 'GET', /^\/api\/v1\/me$/, me],
  ['signout', 'POST', /^\/api\/v1\/auth\/signout$/, signOut],
  ['calendar', 'GET', /^\/api\/v1\/calendar\/events$/, calendar],
  ['feedback', 'POST', /^\/api\/v1\/feedback$/, feedback],
  ['sync.push', 'POST', /^\/api\/v1\/sync\/push$/, backup(syncPush)],
  ['sync.pull', 'GET', /^\/api\/v1\/sync\/pull$/, backup(syncPull)],
  ['ai.generate', 'POST', /^\/api\/ai\/v1\/models\/(?<model>[^/:]+):streamGenerateContent$/, generate],
  ['ai.models', 'GET', /^\/api\/ai\/v1\/models$/, listModels],
  ['ai.cache.create', 'POST', /^\/api\/ai\/v1\/cachedContents$/, createCache],
  ['ai.cache.delete', 'DELETE', /^\/api\/ai\/v1\/cachedContents\/(?<id>[^/]+)$/, deleteCache],
  ['update.manifest', 'GET', /^\/linux\/latest\.json$/, manifest],
  ['update.package', 'GET', /^\/linux\/[^/]+$/, updatePackage],
];

export const ROUTE_NAMES = ROUTES.map(([name]) => name).concat(['listen']);

/**
 * The route for a request: its name and handler, or, for paths the stand-in does not serve,
 * the name "<METHOD> <path>" (so that a test can still script an answer there) and a 404 or 405.
 */
export function matchRoute(method, pathname) {
  let pathKnown = false;
  for (const [name, m, pattern, handler] of ROUTES) {
    const found = pattern.exec(pathname);
    if (!found) continue;
    if (m === method) return { name, handler, params: found.groups ?? {} };
    pathKnown = true;
  }
  const fallback = pathKnown ? json(405, { error: 'method_not_allowed' }) : json(404, { error: 'not_found' });
  return { name: `${method} ${pathname}`, handler: () => fallback, params: {} };
}
