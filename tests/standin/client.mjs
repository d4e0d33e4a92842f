// What tests import to use the stand-in:
//   const standin = await startStandin();          // a private stand-in in a child process
//   const standin = await connectStandin();        // the one with-services started ($NORVU_STANDIN_CONTROL)
//   await standin.script('me', { status: 500, body: { error: 'boom' } });
//   const seen = await standin.requests({ route: 'me' });
//   await standin.configureSync({ account: 'ada@norvu.test', refuseWith: 'over_quota' });
//   await standin.reset(); await standin.stop();
// The stand-in runs as its own process so that a test that blocks its own event loop
// cannot stall the server it is talking to.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

async function call(controlUrl, method, action, body) {
  const response = await fetch(`${controlUrl}/${action}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const value = await response.json();
  if (!response.ok) throw new Error(`standin ${action}: ${value.error ?? response.status}`);
  return value;
}

function handle(info, stop) {
  const control = (method, action, body) => call(info.controlUrl, method, action, body);
  const requests = async (filter = {}) => {
    if (typeof filter === 'function') return (await control('GET', 'requests')).filter(filter);
    const query = new URLSearchParams(Object.entries(filter).map(([k, v]) => [k, String(v)]));
    return control('GET', `requests?${query}`);
  };
  return {
    httpUrl: info.httpUrl,
    httpsUrl: info.httpsUrl,
    wsUrl: info.wsUrl,
    wssUrl: info.wssUrl,
    controlUrl: info.controlUrl,
    caFile: info.caFile,
    /** Queues one answer (an object) or several (an array) for a route. */
    script: (route, answer) =>
      control('POST', 'script', Array.isArray(answer) ? { route, answers: answer } : { route, answer }),
    /** Received requests; filter is {route, method, path, since} or a predicate. */
    requests,
    /** Waits until at least `count` requests match, then answers them. */
    async waitForRequests(filter, { count = 1, timeoutMs = 5000 } = {}) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = await requests(filter);
        if (found.length >= count) return found;
        if (Date.now() > deadline) {
          throw new Error(`standin: waited ${timeoutMs} ms for ${count} request(s), saw ${found.length}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    },
    /** Changes the data behind the normal answers (see the README); answers the whole config. */
    config: (partial) => (partial === undefined ? control('GET', 'config') : control('POST', 'config', partial)),
    reset: () => control('POST', 'reset', {}),
    /** What an account's backup holds (the default account's when none is named). */
    syncData: (account) => control('GET', account ? `sync?account=${encodeURIComponent(account)}` : 'sync'),
    /** Sets an account's refuseWith, pageSize or pollSeconds: {account?, refuseWith?, pageSize?, pollSeconds?}. */
    configureSync: (settings) => control('POST', 'sync', settings),
    /** Forgets one account's backup, or every account's. */
    resetSync: (account) => control('POST', 'sync/reset', account ? { account } : {}),
    stop,
  };
}

/** Starts a private stand-in; options: updateDir, httpPort, httpsPort. */
export async function startStandin({ updateDir, httpPort, httpsPort } = {}) {
  const args = [SERVER, '--exit-with-stdin'];
  if (updateDir) args.push('--update-dir', updateDir);
  if (httpPort !== undefined) args.push('--http-port', String(httpPort));
  if (httpsPort !== undefined) args.push('--https-port', String(httpsPort));
  const child = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once('line', resolve)),
    exited.then(({ code, signal }) => {
      throw new Error(`standin exited before it was ready (code ${code}, signal ${signal})`);
    }),
  ]);
  lines.close();
  child.stdout.resume();
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  };
  return handle(JSON.parse(first), stop);
}

/** Attaches to a running stand-in by its control URL; stop() then only resets it. */
export async function connectStandin(controlUrl = process.env.NORVU_STANDIN_CONTROL) {
  if (!controlUrl) throw new Error('standin: no control URL (is NORVU_STANDIN_CONTROL set?)');
  const info = await call(controlUrl, 'GET', 'info');
  const standin = handle(info, async () => { await standin.reset(); });
  return standin;
}
