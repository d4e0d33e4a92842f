// Runs one page benchmark: bundles bench/page/<name>.bench.ts with the page's own bundler (so no
// extra tool is needed) and runs it in this Node process.
//   node bench/page/run.mjs <name>        (node bench/page/run.mjs with no name lists them)
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const names = readdirSync(here)
  .filter((file) => file.endsWith('.bench.ts'))
  .map((file) => file.slice(0, -'.bench.ts'.length))
  .sort();
const name = process.argv[2];
if (!name || !names.includes(name)) {
  console.error(`usage: node bench/page/run.mjs <name>\nbenchmarks: ${names.join(', ')}`);
  process.exit(name ? 1 : 0);
}

const require = createRequire(join(here, '../../page/package.json'));
const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);

const out = mkdtempSync(join(tmpdir(), 'norvu-bench-'));
try {
  const file = join(out, `${name}.mjs`);
  await build({
    input: join(here, `${name}.bench.ts`),
    output: { file, format: 'esm' },
    // Baselines (npm packages pinned in the page's lockfile) come from the page's own packages.
    resolve: { modules: [join(here, '../../page/node_modules'), 'node_modules'] },
    logLevel: 'silent',
  });
  await import(pathToFileURL(file).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}
// A benchmark is done when its module is: the page's modules may leave open what a browser tab would keep
// (the preview adapter's broadcast channel, made when the adapter module loads), which Node would wait on
// for ever.
process.exit(process.exitCode ?? 0);
