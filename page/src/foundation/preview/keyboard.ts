import type { Binding } from '../records';
import { acceleratorOf, type KeyPress } from '../accelerator';
import type { EventBus } from './events';

/** The action a key press stands for in the preview, where no global shortcuts exist. */
export function previewShortcutFor(press: KeyPress, bindings: readonly Binding[]): string | undefined {
  const { code, ctrlKey: ctrl, altKey: alt, shiftKey: shift } = press;
  if (ctrl && code === 'Space' && !alt && !shift) return 'suggest';
  if (ctrl && shift && code === 'KeyL') return 'toggleRecording';
  if (ctrl && shift && code === 'Backslash') return 'togglePanel';
  if (ctrl && alt && code === 'KeyB') return 'bookmark';
  const accelerator = acceleratorOf(press);
  return bindings.find((binding) => binding.key === accelerator)?.action;
}

export function installPreviewKeyboard(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  bus: EventBus,
  bindings: () => readonly Binding[],
): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = previewShortcutFor(event, bindings());
    if (action === undefined) return;
    event.preventDefault();
    bus.emit('shortcut', action);
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
