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
  },
});
