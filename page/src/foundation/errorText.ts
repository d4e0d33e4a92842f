/** Errors that carry their own text for the user (the model client's errors do). */
export interface FriendlyError {
  readonly friendly: string;
}

function isFriendly(error: unknown): error is FriendlyError {
  return typeof error === 'object' && error !== null && typeof (error as { friendly?: unknown }).friendly === 'string';
}

/** The user text of any failure. */
export function errorText(error: unknown): string {
  if (isFriendly(error)) return error.friendly;
  if (error instanceof Error) return error.message;
  return String(error);
}
