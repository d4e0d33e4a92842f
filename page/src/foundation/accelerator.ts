// Accelerator texts of key presses, the form in which global shortcuts are bound and stored.

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The accelerator text of a key press as native code reads it: "Ctrl+Alt+Shift+Super+<code>". */
export function acceleratorOf(press: KeyPress): string {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (press.metaKey) parts.push('Super');
  parts.push(press.code);
  return parts.join('+');
}
