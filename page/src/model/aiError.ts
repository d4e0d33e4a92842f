// The model road's one error type: what went wrong, and the text the user sees for it.

export type AiErrorKind = 'http' | 'missingKey' | 'blocked';

const MISSING_KEY = 'Sign in to norvu to get suggestions.';

export class AiError extends Error {
  readonly status: number;
  readonly kind: AiErrorKind;

  constructor(status: number, message: string, kind: AiErrorKind = 'http') {
    super(message);
    this.name = 'AiError';
    this.status = status;
    this.kind = kind;
  }

  /** No client can be made while signed out. */
  static missingKey(): AiError {
    return new AiError(0, MISSING_KEY, 'missingKey');
  }

  /** The user's text for this failure (errorText reads it). */
  get friendly(): string {
    if (this.kind === 'missingKey') return this.message;
    if (this.kind === 'blocked') return `The reply was blocked (${this.message}).`;
    switch (this.status) {
      case 401:
        return 'Your norvu sign-in expired. Sign in again in Settings.';
      case 503:
        return "norvu's server isn't set up for suggestions yet. Try again later.";
      case 502:
        return "Couldn't reach norvu's AI. Try again in a moment.";
      case 429:
        return 'Too many requests for a moment. Try again in a few seconds.';
      default:
        return `norvu's AI error ${this.status}: ${this.message}`;
    }
  }
}
