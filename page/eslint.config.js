// Lint for the page. Its main job is the floors of src/: a folder imports only from folders below it,
// and a feature never imports another feature (what two share moves down a floor).
import importPlugin from 'eslint-plugin-import';
import prettier from 'eslint-config-prettier';
import tseslint from 'typescript-eslint';

// Top to bottom; each entry imports only from the entries after it.
const floors = [['app'], ['live', 'interview', 'sync', 'updates'], ['library'], ['model'], ['text'], ['foundation']];
const folder = (name) => `./src/${name}`;

const zones = floors.flatMap((floor, level) => {
  const above = floors.slice(0, level).flat();
  return floor.map((name) => ({
    target: folder(name),
    from: [...above, ...floor.filter((other) => other !== name)].map(folder),
    message:
      floor.length > 1
        ? `${name}/ imports only from the floors below it and never from another feature.`
        : `${name}/ imports only from the floors below it.`,
  }));
});

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}', 'e2e/**/*.ts'],
    plugins: { import: importPlugin },
    settings: {
      'import/resolver': { typescript: { project: './tsconfig.json' } },
    },
    rules: {
      'import/no-restricted-paths': ['error', { zones }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    // Pure text logic: no views and no road to native code, so it runs anywhere and is tested without a DOM.
    files: ['src/text/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['react', 'react-dom', 'react/*', 'react-dom/*'], message: 'text/ holds no views.' }] },
      ],
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            ...zones.filter((zone) => zone.target === folder('text')),
            {
              target: folder('text'),
              from: ['adapter.ts', 'nativeAdapter.ts', 'bridge.ts', 'preview'].map((name) =>
                folder(`foundation/${name}`),
              ),
              message: 'text/ does not reach native code.',
            },
          ],
        },
      ],
    },
  },
  prettier,
);
