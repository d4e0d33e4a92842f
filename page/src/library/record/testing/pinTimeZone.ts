import { afterAll, beforeAll } from 'vitest';

/**
 * Runs the calling test file in a fixed local time zone (one with a half-hour offset, so a
 * slip into UTC shows) and restores the zone afterwards for whatever shares the process.
 */
export function pinTimeZone(zone = 'Asia/Kolkata'): void {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}
