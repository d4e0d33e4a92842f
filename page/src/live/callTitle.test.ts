import { describe, expect, it } from 'vitest';
import { pinTimeZone } from '../library/record/testing/pinTimeZone';
import { callTitle } from './callTitle';

pinTimeZone('America/New_York');

// Tuesday 4 March 2025, 15:05 in New York.
const startedAt = new Date(Date.UTC(2025, 2, 4, 20, 5));

describe('callTitle', () => {
  it.each([
    [{ app: 'Zoom' }, 'Call Tue 3:05 PM on Zoom'],
    [{}, 'Call Tue 3:05 PM'],
    [{ brief: '  Renewal with Acme. Then pricing.' }, 'Renewal with Acme'],
    [{ brief: '.' }, 'Call Tue 3:05 PM'],
    [{ brief: 'x'.repeat(80) }, 'x'.repeat(60)],
    [{ brief: 'Renewal.', event: { title: 'Acme weekly' } }, 'Acme weekly'],
  ])('%j', (fields, title) => {
    expect(callTitle({ brief: '', startedAt, ...fields })).toBe(title);
  });
});
