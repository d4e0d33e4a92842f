import { useId, type ReactNode, type RefObject } from 'react';
import { Overlay } from './Overlay';

export interface DialogProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  /** Buttons at the bottom right, main action last. */
  footer?: ReactNode;
  initialFocus?: RefObject<HTMLElement | null>;
}

/** A 420 px modal dialog with a title; Escape, a click outside and the caller's Cancel close it. */
export function Dialog({ title, onClose, children, footer, initialFocus }: DialogProps) {
  const titleId = useId();
  return (
    <Overlay onClose={onClose} labelledBy={titleId} initialFocus={initialFocus} className="ui-dialog">
      <h2 id={titleId} className="ui-dialog__title">
        {title}
      </h2>
      {children}
      {footer && <div className="ui-dialog__footer">{footer}</div>}
    </Overlay>
  );
}
