// Stand-in for the page kernel's helpers until page/src/foundation provides them.
export type Listener = () => void;

export class ObservableStore {
  private readonly listeners = new Set<Listener>();
  private version = 0;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  protected changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}

export function isoSeconds(date: Date): string {
  return date.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

export function newId(): string {
  return crypto.randomUUID().toUpperCase();
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export function charCount(text: string): number {
  let n = 0;
  for (const _ of text) n += 1;
  return n;
}

export function cutChars(text: string, n: number): string {
  if (n <= 0) return '';
  if (text.length <= n) return text;
  return Array.from(text).slice(0, n).join('');
}
