import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

// The page embeds the Geist faces it uses and their licence; they come from the npm package.
const here = dirname(fileURLToPath(import.meta.url));
const fontRoot = join(here, '..', 'node_modules', 'geist', 'dist', 'fonts');
const faces: Array<[string, string]> = [
  ['geist-sans/Geist-Regular.woff2', 'Geist-Regular.woff2'],
  ['geist-sans/Geist-Medium.woff2', 'Geist-Medium.woff2'],
  ['geist-sans/Geist-SemiBold.woff2', 'Geist-SemiBold.woff2'],
  ['geist-sans/Geist-Bold.woff2', 'Geist-Bold.woff2'],
  ['geist-mono/GeistMono-Regular.woff2', 'GeistMono-Regular.woff2'],
  ['geist-mono/GeistMono-Medium.woff2', 'GeistMono-Medium.woff2'],
];

function copyInto(dir: string): void {
  mkdirSync(join(dir, 'fonts'), { recursive: true });
  for (const [from, to] of faces) copyFileSync(join(fontRoot, from), join(dir, 'fonts', to));
  copyFileSync(join(here, '..', 'node_modules', 'geist', 'LICENSE.txt'), join(dir, 'fonts', 'OFL.txt'));
}

export function copyFonts(): Plugin {
  let outDir: string | undefined;
  return {
    name: 'norvu-copy-fonts',
    configResolved(config) {
      // Test runners resolve the config too, with a placeholder output folder: copy only for real builds.
      if (config.command === 'build' && config.mode !== 'test' && !process.env.VITEST)
        outDir = resolve(config.root, config.build.outDir);
    },
    configureServer() {
      copyInto(join(here, '..', 'public'));
    },
    closeBundle() {
      if (outDir) copyInto(outDir);
    },
  };
}
