import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { isEscapeKey } from '../keys';
import { classes } from './buttons';
import { isInnermostTrap, useFocusTrap } from './focus';

export interface OverlayProps {
  onClose: () => void;
  children: ReactNode;
  /** The accessible name of the overlay (a dialog's title). */
  label?: string;
  labelledBy?: string;
  /** Where focus goes when it opens; the first control otherwise. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Near the top of the window (palettes) instead of centred (dialogs). */
  placement?: 'center' | 'top';
  className?: string;
}

/**
 * A modal layer on a dimmed backdrop: it holds focus while open and gives it back when it closes;
 * Escape and a click on the backdrop close it.
 */
export function Overlay({
  onClose,
  children,
  label,
  labelledBy,
  initialFocus,
  placement = 'center',
  className,
}: OverlayProps) {
  const card = useRef<HTMLDivElement>(null);
  useFocusTrap(card, initialFocus);
  const close = useRef(onClose);
  close.current = onClose;
  // Escape also closes when focus has dropped out of the card (its focused button went away or was
  // disabled while sending): a key on the card itself is handled below and goes no further.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const container = card.current;
      if (!container || event.defaultPrevented || !isEscapeKey(event) || !isInnermostTrap(container)) return;
      if (event.target instanceof Node && container.contains(event.target)) return;
      close.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div
      className={classes('ui-backdrop', placement === 'top' && 'ui-backdrop--top')}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        tabIndex={-1}
        className={className}
        onKeyDown={(event) => {
          if (isEscapeKey(event)) {
            event.stopPropagation();
            onClose();
          }
        }}
      >
        {children}
      </div>
    </div>
  );
}
