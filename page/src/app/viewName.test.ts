import { describe, expect, it } from 'vitest';
import { viewFromSearch } from './viewName';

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
