import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { copyFonts } from './build/copy-fonts.ts';

export default defineConfig({
  plugins: [react(), copyFonts()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // The slowest view tests take under 2 s here; a machine with two cores and the rest of the suite
    // beside it must not turn them into failures.
    testTimeout: 15_000,
  },
});
