import { useEffect, useRef, useState } from 'react';

export interface EditedText {
  value: string;
  onChange: (text: string) => void;
  onFocus: () => void;
  onBlur: () => void;
}

/**
 * A field over a stored text that the user edits in place. While the field has focus, what the user
 * types is never replaced by a store update (notes written, a sync reload); the text is saved when
 * the field loses focus, and from then on the field follows the store again. `save` answers false
 * when it refuses the text.
 */
export function useEditedText(stored: string, save: (text: string) => boolean | void): EditedText {
  const [value, setValue] = useState(stored);
  const focused = useRef(false);
  const latest = useRef(stored);
  latest.current = stored;
  useEffect(() => {
    if (!focused.current) setValue(stored);
  }, [stored]);
  return {
    value,
    onChange: setValue,
    onFocus: () => {
      focused.current = true;
    },
    onBlur: () => {
      focused.current = false;
      // A save the store refuses (an empty title) puts the stored text back.
      if (value !== latest.current && save(value) === false) setValue(latest.current);
    },
  };
}
