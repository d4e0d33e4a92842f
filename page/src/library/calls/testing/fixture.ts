import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

/** Text of a file under src/library/calls/fixtures (tests run from the page folder). */
export function fixture(name: string): string {
  return readFileSync(resolve('src/library/calls/fixtures', name), 'utf8');
}
