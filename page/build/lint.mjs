// The page's lint suite: types, the floors and other lint rules, and the code style. Each check is one
// test case in a JUnit file, so the test command counts it like any other suite.
//   node build/lint.mjs [junit-file]
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const checks = [
  ['types', ['tsc', '--noEmit', '-p', '.']],
  ['lint and floors', ['eslint', '--max-warnings', '0', '.']],
  ['code style', ['prettier', '--check', '--log-level', 'warn', '.']],
];

const escape = (text) =>
  text.replace(/[<>&"]/g, (ch) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[ch]);

let failed = 0;
const cases = checks.map(([name, command]) => {
  const started = Date.now();
  const run = spawnSync('npx', ['--no-install', ...command], { encoding: 'utf8' });
  const output = `${run.stdout ?? ''}${run.stderr ?? ''}`.trim();
  const seconds = (Date.now() - started) / 1000;
  const ok = run.status === 0;
  if (!ok) failed += 1;
  console.log(`${ok ? 'ok' : 'FAILED'}: ${name}${ok || !output ? '' : `\n${output}`}`);
  const failure = ok ? '' : `<failure message="${escape(name)} failed">${escape(output)}</failure>`;
  return `  <testcase classname="page lint" name="${escape(name)}" time="${seconds}">${failure}</testcase>`;
});

const junit = process.argv[2];
if (junit) {
  writeFileSync(
    junit,
    `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="page lint" tests="${checks.length}" failures="${failed}">\n${cases.join('\n')}\n</testsuite>\n`,
  );
}
process.exit(failed ? 1 : 0);
