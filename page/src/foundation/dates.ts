export const monthNames = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const;
export const weekdayNames = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'] as const;

export function shortName(name: string): string {
  return name.slice(0, 3);
}

export interface DateParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
  weekday: number;
}

// Formatters are costly to build; one per time zone lives for the page's life.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(timeZone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
      weekday: 'short',
      hourCycle: 'h23',
    });
    formatters.set(timeZone, formatter);
  }
  return formatter;
}

export function dateParts(date: Date, timeZone?: string): DateParts {
  if (!timeZone) {
    return {
      year: date.getFullYear(),
      month: date.getMonth() + 1,
      day: date.getDate(),
      hour: date.getHours(),
      minute: date.getMinutes(),
      second: date.getSeconds(),
      weekday: date.getDay(),
    };
  }
  const parts = new Map(
    formatterFor(timeZone)
      .formatToParts(date)
      .map((part) => [part.type, part.value]),
  );
  const number = (type: Intl.DateTimeFormatPartTypes) => Number(parts.get(type) ?? 0);
  const shortWeekday = parts.get('weekday') ?? '';
  return {
    year: number('year'),
    month: number('month'),
    day: number('day'),
    hour: number('hour') % 24,
    minute: number('minute'),
    second: number('second'),
    weekday: Math.max(
      0,
      weekdayNames.findIndex((name) => name.startsWith(shortWeekday)),
    ),
  };
}

export function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

function hour12(hour: number): number {
  return hour % 12 === 0 ? 12 : hour % 12;
}

function halfOfDay(hour: number): 'AM' | 'PM' {
  return hour < 12 ? 'AM' : 'PM';
}

export function timeText(parts: Pick<DateParts, 'hour' | 'minute'>): string {
  return `${hour12(parts.hour)}:${pad2(parts.minute)} ${halfOfDay(parts.hour)}`;
}

export function clockText(date: Date): string {
  return timeText(dateParts(date));
}

export function timeRangeText(start: Date, end: Date): string {
  const from = dateParts(start);
  const to = dateParts(end);
  const startText =
    halfOfDay(from.hour) === halfOfDay(to.hour) ? `${hour12(from.hour)}:${pad2(from.minute)}` : timeText(from);
  return `${startText} – ${timeText(to)}`;
}

export function untilText(date: Date, now: Date): string {
  const minutes = Math.ceil((date.getTime() - now.getTime()) / 60_000);
  if (minutes <= 0) return 'now';
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function addDays(date: Date, n: number): Date {
  const next = new Date(date);
  next.setDate(next.getDate() + n);
  return next;
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function isToday(date: Date, now: Date): boolean {
  return sameDay(date, now);
}

export function isTomorrow(date: Date, now: Date): boolean {
  return sameDay(date, addDays(now, 1));
}

export function isYesterday(date: Date, now: Date): boolean {
  return sameDay(date, addDays(now, -1));
}

export function dayLabel(date: Date, now: Date): string {
  if (isToday(date, now)) return 'Today';
  if (isYesterday(date, now)) return 'Yesterday';
  const weekday = weekdayNames[date.getDay()] ?? '';
  const month = shortName(monthNames[date.getMonth()] ?? '');
  if (date.getFullYear() === now.getFullYear()) return `${weekday}, ${month} ${date.getDate()}`;
  return `${shortName(weekday)}, ${month} ${date.getDate()}, ${date.getFullYear()}`;
}

export function longDate(date: Date): string {
  return `${weekdayNames[date.getDay()]}, ${monthNames[date.getMonth()]} ${date.getDate()}`;
}

export function durationText(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 1) return '<1 min';
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
}

export function elapsedClock(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  return hours > 0 ? `${hours}:${pad2(minutes)}:${pad2(secs)}` : `${pad2(minutes)}:${pad2(secs)}`;
}

export function elapsedSince(later: Date, earlier: Date): string {
  const total = Math.max(0, Math.floor((later.getTime() - earlier.getTime()) / 1000));
  return `${Math.floor(total / 60)}:${pad2(total % 60)}`;
}

export function initials(nameOrEmail: string): string {
  const at = nameOrEmail.indexOf('@');
  const name = at >= 0 ? nameOrEmail.slice(0, at) : nameOrEmail;
  return name
    .split(/[\s._-]+/)
    .filter((part) => part !== '')
    .slice(0, 2)
    .map((part) => (Array.from(part)[0] ?? '').toUpperCase())
    .join('');
}

let zone: string | undefined;
/**
 * The system's time zone, as it was when first asked for. Asked for when needed rather than at load:
 * the engine's first date format sets up its time zone data, about 10 ms of the page's start in WebKit.
 */
export function localTimeZone(): string {
  return (zone ??= Intl.DateTimeFormat().resolvedOptions().timeZone);
}
