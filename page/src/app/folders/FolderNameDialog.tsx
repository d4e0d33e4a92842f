import { useRef, useState, type FormEvent } from 'react';
import { Button, Dialog, TextField } from '../../foundation/ui';

export interface FolderNameDialogProps {
  /** The name to start from (a rename), else empty. */
  initial?: string;
  /** The button that takes the name. */
  action: string;
  onSubmit: (name: string) => void;
  onClose: () => void;
}

/** Asks for "Folder name"; Enter takes it, Escape or Cancel closes without a change. */
export function FolderNameDialog({ initial = '', action, onSubmit, onClose }: FolderNameDialogProps) {
  const [name, setName] = useState(initial);
  const field = useRef<HTMLInputElement>(null);
  const empty = name.trim() === '';
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (empty) return;
    onSubmit(name.trim());
    onClose();
  };
  return (
    <Dialog
      title="Folder name"
      onClose={onClose}
      initialFocus={field}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={empty} onClick={() => submit()}>
            {action}
          </Button>
        </>
      }
    >
      <form onSubmit={submit}>
        <TextField ref={field} aria-label="Folder name" value={name} onChange={setName} maxLength={200} />
      </form>
    </Dialog>
  );
}
