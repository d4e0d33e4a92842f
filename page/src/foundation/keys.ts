interface KeyLike {
  key: string;
  shiftKey?: boolean;
  isComposing?: boolean;
  nativeEvent?: { isComposing?: boolean };
}

// Keys pressed while an input method composes text belong to the composition;
// React's keyboard events carry that flag on the native event only.
function composing(event: KeyLike): boolean {
  return Boolean(event.isComposing || event.nativeEvent?.isComposing);
}

export function isEnterKey(event: KeyLike): boolean {
  return event.key === 'Enter' && !event.shiftKey && !composing(event);
}

export function isEscapeKey(event: KeyLike): boolean {
  return event.key === 'Escape' && !composing(event);
}
