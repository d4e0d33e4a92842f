// Lint for the page. Its main job is the floors of src/: a folder imports only from folders below it,
// and a feature never imports another feature (what two share moves down a floor).
import importPlugin from 'eslint-plugin-import';
import prettier from 'eslint-config-prettier';
import tseslint from 'typescript-eslint';

// Top to bottom; each entry imports only from the entries after it.
const floors = [['app'], ['live', 'interview', 'sync', 'updates'], ['library'], ['model'], ['text'], ['foundation']];
// The library's rooms inside its floor, the same way round; calendar and search never import each other.
const rooms = [['stores'], ['chat'], ['calendar', 'search'], ['calls'], ['knowledge'], ['lists'], ['record']];
const folder = (name) => `./src/${name}`;
const room = (name) => folder(`library/${name}`);

const floorZones = floors.flatMap((floor, level) => {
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

const roomZones = rooms.flatMap((level, at) => {
  const above = rooms.slice(0, at).flat();
  const below = rooms.slice(at + 1).flat();
  return level.flatMap((name) => [
    {
      target: room(name),
      from: [...above, ...level.filter((other) => other !== name)].map(room),
      message:
        level.length > 1
          ? `library/${name}/ imports only from the rooms below it and never from its peer.`
          : `library/${name}/ imports only from the rooms below it.`,
    },
    // A room's files are its own; others take what it offers from its index.ts (test helpers aside).
    ...below.map((lower) => ({
      target: room(name),
      from: room(lower),
      except: ['./index.ts', './testing'],
      message: `library/${lower}/ is reached through its index.ts.`,
    })),
  ]);
});

// The floors above the library reach a room through its index.ts too.
const libraryLevel = floors.findIndex((floor) => floor.includes('library'));
const outsideLibrary = floors.slice(0, libraryLevel).flat().map(folder);
const entryZones = rooms.flat().map((name) => ({
  target: outsideLibrary,
  from: room(name),
  except: ['./index.ts', './testing'],
  message: `library/${name}/ is reached through its index.ts.`,
}));

const zones = [...floorZones, ...roomZones, ...entryZones];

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
