import { useCallback, useState, type ReactNode } from 'react';
import { Button, ErrorLine, useFlash, type ButtonVariant } from '../foundation/ui';
import { useApp } from './appReact';

export const COPY_FAILED = "Couldn't copy. Select the text and copy it yourself.";

/** Copying with its outcome: "Copied" only when the clipboard took the text, else how to copy by hand. */
export function useCopy(ms?: number) {
  const { adapter } = useApp();
  const [copied, flash] = useFlash(ms);
  const [failed, setFailed] = useState(false);
  const copy = useCallback(
    async (text: string) => {
      const took = await adapter.copy(text);
      setFailed(!took);
      if (took) flash();
    },
    [adapter, flash],
  );
  const clear = useCallback(() => setFailed(false), []);
  return { copied: copied && !failed, failed, copy, clear };
}

/** A button that copies the text and says whether it worked. */
export function CopyButton({
  text,
  children,
  variant,
  ms,
  disabled,
}: {
  text: string;
  disabled?: boolean;
  children: ReactNode;
  variant?: ButtonVariant;
  /** How long "Copied" shows; the flash's 1,200 ms unless given. */
  ms?: number;
}) {
  const { copied, failed, copy } = useCopy(ms);
  return (
    <>
      <Button variant={variant} disabled={disabled} onClick={() => void copy(text)}>
        {children}
      </Button>
      {copied && (
        <span role="status" className="copy-status">
          Copied
        </span>
      )}
      {failed && <ErrorLine>{COPY_FAILED}</ErrorLine>}
    </>
  );
}
