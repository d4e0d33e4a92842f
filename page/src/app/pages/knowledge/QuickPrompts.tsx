import { useEffect, useState } from 'react';
import { errorText } from '../../../foundation/errorText';
import { useStore } from '../../../foundation/hooks';
import { Button, ErrorLine, TextArea, TextField } from '../../../foundation/ui';
import { newQuickPrompt, type QuickPrompt } from '../../../library/lists';
import { useApp } from '../../appReact';

/** "Quick prompts": the side panel's prompt buttons; every change writes the whole list. */
export function QuickPrompts() {
  const { knowledge } = useApp();
  useStore(knowledge);
  // The list as typed: the store's copy arrives only once the file is written.
  const [list, setList] = useState<readonly QuickPrompt[]>(knowledge.prompts);
  const [error, setError] = useState<string>();
  useEffect(() => setList(knowledge.prompts), [knowledge.prompts]);
  const save = (next: readonly QuickPrompt[]) => {
    setList(next);
    setError(undefined);
    knowledge.savePrompts(next).catch((failure: unknown) => setError(errorText(failure)));
  };
  const edit = (id: string, fields: Partial<QuickPrompt>) =>
    save(list.map((prompt) => (prompt.id === id ? { ...prompt, ...fields } : prompt)));
  return (
    <section className="quick-prompts" aria-label="Quick prompts">
      <h2 className="cards-editor__heading">Quick prompts</h2>
      <p className="ui-secondary">
        Buttons in the side panel during a call. Each writes a SAY card from the live call.
      </p>
      {list.map((prompt) => (
        <div key={prompt.id} className="quick-prompt">
          <div className="quick-prompt__head">
            <TextField
              aria-label="Prompt title"
              value={prompt.title}
              onChange={(title) => edit(prompt.id, { title })}
            />
            <Button variant="ghost" onClick={() => save(list.filter((other) => other.id !== prompt.id))}>
              Remove
            </Button>
          </div>
          <TextArea grow aria-label="Prompt text" value={prompt.text} onChange={(text) => edit(prompt.id, { text })} />
        </div>
      ))}
      <div>
        <Button icon="plus" onClick={() => save([...list, newQuickPrompt()])}>
          Add a prompt
        </Button>
      </div>
      <ErrorLine>{error ?? knowledge.promptsError}</ErrorLine>
    </section>
  );
}
