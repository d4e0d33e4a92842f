// The stand-in's own control API under /__standin/: tests script the next answers per route,
// read back what was received, adjust the data behind the normal answers, and reset.
import { json } from './respond.mjs';
import { ROUTE_NAMES } from './routes.mjs';
import { configureSync, resetSync, syncStoreOf } from './sync.mjs';

export const CONTROL_PREFIX = '/__standin/';

function bad(message) {
  return json(400, { error: message });
}

function numberParam(url, key) {
  const value = url.searchParams.get(key);
  return value === null ? undefined : Number(value);
}

/** Answers one control request; `standin` gives access to the state, the URLs and the sockets. */
export function control(standin, method, url, body) {
  const action = `${method} ${url.pathname.slice(CONTROL_PREFIX.length)}`;
  let parsed;
  try {
    parsed = body.length ? JSON.parse(body.toString('utf8')) : {};
  } catch {
    return bad('the body must be JSON');
  }
  try {
    switch (action) {
      case 'GET info':
        return json(200, { ...standin.urls, routes: ROUTE_NAMES });
      case 'POST script': {
        const answers = parsed.answers ?? (parsed.answer !== undefined ? [parsed.answer] : null);
        if (!Array.isArray(answers)) return bad('give "answer" or "answers"');
        return json(200, { route: parsed.route, queued: standin.state.script(parsed.route, answers) });
      }
      case 'GET requests':
        return json(200, standin.state.requests({
          route: url.searchParams.get('route') ?? undefined,
          method: url.searchParams.get('method') ?? undefined,
          path: url.searchParams.get('path') ?? undefined,
          since: numberParam(url, 'since'),
        }));
      case 'GET config':
        return json(200, standin.state.config);
      case 'POST config':
        return json(200, standin.state.configure(parsed));
      case 'GET sync':
        return json(200, syncStoreOf(standin.state, url.searchParams.get('account')).snapshot());
      case 'POST sync':
        return json(200, configureSync(standin.state, parsed));
      case 'POST sync/reset':
        resetSync(standin.state, parsed.account);
        return json(200, {});
      case 'POST reset':
        standin.reset();
        return json(200, {});
      default:
        return json(404, { error: `no control action "${action}"` });
    }
  } catch (error) {
    return bad(error.message);
  }
}
