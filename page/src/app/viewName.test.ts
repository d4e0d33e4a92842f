import { describe, expect, it } from 'vitest';
import { chooseView, hasTransparentPage, runsMainWindow, viewFromSearch } from './viewName';

describe('viewFromSearch', () => {
  it.each([
    ['', 'main'],
    ['?view=panel', 'panel'],
    ['?view=interview', 'interview'],
    ['?view=repo', 'repo'],
    ['?view=Panel', 'main'],
    ['?view=settings', 'main'],
    ['?x=1&view=repo', 'repo'],
  ])('%s → %s', (search, view) => {
    expect(viewFromSearch(search)).toBe(view);
  });
});

describe('chooseView', () => {
  it.each([
    ['main', true, 'main', false, true],
    ['panel', true, 'panel', true, false],
    ['interview', true, 'interview', true, false],
    ['repo', true, 'repo', false, false],
    ['main', false, 'main', false, true],
    ['panel', false, 'panelPreview', true, true],
    ['interview', false, 'main', false, true],
    ['repo', false, 'main', false, true],
  ] as const)('%s in the shell %s → %s', (view, shell, choice, transparent, startsMain) => {
    expect(chooseView(view, shell)).toBe(choice);
    expect(hasTransparentPage(choice)).toBe(transparent);
    expect(runsMainWindow(choice)).toBe(startsMain);
  });
});
