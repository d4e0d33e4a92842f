import { expect, it } from 'vitest';
import { ReplyCache } from './replyCache';

it('drops the least recently used entry beyond its capacity', () => {
  const cache = new ReplyCache<string>(2);
  cache.set('a', '1');
  cache.set('b', '2');
  expect(cache.get('a')).toBe('1'); // a is now the newest
  cache.set('c', '3');
  expect([cache.get('a'), cache.get('b'), cache.get('c')]).toEqual(['1', undefined, '3']);
  cache.set('a', '4');
  cache.set('d', '5');
  expect([cache.get('a'), cache.get('c'), cache.get('d'), cache.size]).toEqual(['4', undefined, '5', 2]);
});
