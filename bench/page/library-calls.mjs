// Runs the call library benchmark: bundles the TypeScript with the page's own
// bundler (so no extra tool is needed) and runs it in this Node process.
//   node bench/page/library-calls.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../page/package.json'));
const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);

const out = mkdtempSync(join(tmpdir(), 'norvu-bench-'));
try {
  const file = join(out, 'library-calls.mjs');
  await build({
    input: join(here, 'library-calls.bench.ts'),
    output: { file, format: 'esm' },
    logLevel: 'silent',
  });
  await import(pathToFileURL(file).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}
