/** A random version-4 UUID in upper case. */
export function newId(): string {
  return crypto.randomUUID().toUpperCase();
}

const DAY_MS = 86_400_000;
const DIGIT_0 = 48;
const [DASH, COLON, T, Z] = ['-', ':', 'T', 'Z'].map((c) => c.charCodeAt(0)) as [number, number, number, number];

/**
 * UTC ISO 8601 without milliseconds, e.g. 2025-03-04T15:07:09Z. Every saved time of a call goes
 * through here, so years 0 to 9999 are worked out by hand (days to a civil date, as in the proleptic
 * Gregorian calendar) and made in one piece from their character codes, several times faster than
 * toISOString and without the many small strings of a concatenation; other years, and an invalid
 * date (which throws), take toISOString's way.
 */
export function isoSeconds(date: Date): string {
  const ms = date.getTime();
  const days = Math.floor(ms / DAY_MS);
  // March-based years of 400-year eras, so that a leap day is the last day of its year.
  const shifted = days + 719_468;
  const era = Math.floor(shifted / 146_097);
  const dayOfEra = shifted - era * 146_097;
  const yearOfEra = Math.floor(
    (dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36_524) - Math.floor(dayOfEra / 146_096)) / 365,
  );
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const monthFromMarch = Math.floor((5 * dayOfYear + 2) / 153);
  const day = dayOfYear - Math.floor((153 * monthFromMarch + 2) / 5) + 1;
  const month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (!(year >= 0 && year <= 9999)) {
    // toISOString always ends in ".sssZ" (and throws for an invalid date).
    return date.toISOString().slice(0, -5) + 'Z';
  }
  const seconds = Math.floor((ms - days * DAY_MS) / 1000);
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const second = seconds % 60;
  const tens = (n: number): number => DIGIT_0 + Math.floor(n / 10);
  const ones = (n: number): number => DIGIT_0 + (n % 10);
  const century = Math.floor(year / 100);
  const inCentury = year % 100;
  return String.fromCharCode(
    tens(century),
    ones(century),
    tens(inCentury),
    ones(inCentury),
    DASH,
    tens(month),
    ones(month),
    DASH,
    tens(day),
    ones(day),
    T,
    tens(hours),
    ones(hours),
    COLON,
    tens(minutes),
    ones(minutes),
    COLON,
    tens(second),
    ones(second),
    Z,
  );
}
