// The interview copilot in the real program: a coding question in another program's window, the solve
// shortcut pressed through XTest, the solution read from a capture of that window, its own assertion
// failing in the real sandbox, and the one repair whose fixed file passes there.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { reply, tokenAttributes, until } from './lib/liveCall.mjs';

const TITLE = 'Coding question';
const QUESTION = 'Write count_distinct(values): how many different values the list holds.';

const guide = (body) =>
  [
    '@@LANGUAGE python',
    '@@SAYFIRST',
    "I'll put the values in a set and return its size.",
    '@@FILE solution.py',
    'def count_distinct(values):',
    `    return ${body}`,
    '',
    'assert count_distinct([1, 1, 2]) == 2',
    'print("all tests passed")',
    '@@END',
    '@@WALKTHROUGH',
    'A set keeps one copy of each value, so its size is the number of distinct values.',
  ].join('\n');

/** Another program's window showing the question, with the process id a window manager would set. */
async function questionWindow() {
  const child = spawn('xmessage', ['-geometry', '720x360+40+40', '-title', TITLE, QUESTION], { stdio: 'ignore' });
  const id = await until(() => {
    try {
      return execFileSync('xdotool', ['search', '--name', TITLE], { encoding: 'utf8' }).trim().split('\n')[0];
    } catch {
      return undefined;
    }
  }, 'the question window', 10000);
  execFileSync('xprop', ['-id', id, '-f', '_NET_WM_PID', '32c', '-set', '_NET_WM_PID', String(child.pid)]);
  return child;
}

describe('the interview copilot by shortcut', () => {
  let app;
  let standin;
  let helper;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_interview' });
    helper = await questionWindow();
    app = await startNorvu({ args: ['--background'], env: { NORVU_SERVER_URL: standin.httpsUrl } });
  });
  after(async () => {
    await app?.stop();
    helper?.kill();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const copilot = async (expression) => {
    const r = await app.eval('main', `(() => { const c = window.norvu && window.norvu.interview; return c ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const version = (expression) =>
    copilot(`(() => { const id = c.tabs.find((t) => t.setup.kind === 'code').setup.id; const v = c.currentSolution(id); return v ? ${expression} : null; })()`);

  test('the solve shortcut solves from the screen, the sandbox fails it, and the one repair passes', async () => {
    await standin.script('ai.generate', [reply(guide('len(values)')), reply(guide('len(set(values))'))]);
    await until(() => copilot('true'), 'the copilot built at load');
    await until(async () => (await app.eval('main', 'window.norvu.auth.token')).value === 'nrv_e2e_interview', 'the saved sign-in');

    // The interview shortcuts are registered a moment after load: press until one arrives.
    await until(async () => {
      const since = app.events.length;
      execFileSync('xdotool', ['key', 'ctrl+alt+shift+Return']);
      return app.waitEvent('shortcut', (action) => action === 'interviewSolve', 5000, since).then(
        () => true,
        () => false,
      );
    }, 'the interviewSolve shortcut');

    await until(() => version("v.tests.kind === 'passed'"), 'tests passing after the repair', 60000);
    assert.equal(await copilot('c.active'), true, 'the shortcut turns interview mode on');
    assert.equal(await version('v.repaired'), true);
    assert.match(await version('v.guide.file'), /len\(set\(values\)\)/);
    assert.equal(await version('v.tests.output').then((output) => output.includes('all tests passed')), true);
    assert.equal(await copilot('c.solutions.size === 1 && c.tray.length === 0'), true);

    const [solve, repair, ...rest] = await standin.requests({ route: 'ai.generate' });
    assert.equal(rest.length, 0, 'one solve and one repair');
    const parts = (request) => request.json.contents[0].parts;
    const images = parts(solve).filter((part) => part.inline_data);
    assert.equal(images.length, 1, 'one screenshot with the solve');
    assert.equal(images[0].inline_data.mime_type, 'image/jpeg');
    assert.equal(Buffer.from(images[0].inline_data.data, 'base64').subarray(0, 2).toString('hex'), 'ffd8');
    const repairText = parts(repair).find((part) => typeof part.text === 'string').text;
    assert.ok(repairText.includes('The previous solution failed its actual sandbox tests.'), repairText.slice(0, 300));
    const output = /<test_output>([\s\S]*?)<\/test_output>/.exec(repairText)?.[1] ?? '';
    assert.match(output, /AssertionError/);
    assert.equal(parts(repair).filter((part) => part.inline_data).length, 1, 'the repair goes with the same screenshot');
  });
});
