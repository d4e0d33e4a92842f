import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { testCall } from '../../../library/record/testing/calls';
import { scriptedChat } from '../../../library/chat/testing/scriptedChat';
import { AiError } from '../../../model/aiError';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { ChatPage } from './ChatPage';

afterEach(cleanup);

function setup() {
  const context = fakeContext([testCall('c1', { title: 'Acme discovery call' })]);
  const model = scriptedChat();
  context.chatClient.current = model.makeClient({ maxOutputTokens: 2048 });
  render(
    <AppProvider context={context}>
      <ChatPage />
    </AppProvider>,
  );
  const field = screen.getByRole('textbox', { name: 'Ask anything about your calls' });
  const ask = async (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
      await model.settle();
    });
  };
  const reply = (n: number) => ({
    send: (piece: string) => act(() => model.replies[n]?.send(piece)),
    fail: (error: unknown) => act(() => model.replies[n]?.fail(error)),
    end: () => act(() => model.replies[n]?.end()),
  });
  return { context, model, field, ask, reply };
}

describe('the chat page', () => {
  it('streams a cited answer: half a marker never shows, the call button comes once it is whole', async () => {
    const { context, ask, reply } = setup();
    await ask('What did Acme want?');
    expect(screen.getByText('What did Acme want?')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();
    await reply(0).send('A **pilot** [[ca');
    expect(screen.queryByText(/\[\[/)).toBeNull();
    expect(screen.getByText('pilot').tagName).toBe('STRONG');
    await reply(0).send('ll:c1]].\n- Two weeks');
    expect(screen.getByLabelText('Source 1').textContent).toBe('1');
    expect(screen.queryByRole('button', { name: /Acme discovery call/ })).toBeNull();
    await reply(0).end();
    expect(screen.getByText('Two weeks').tagName).toBe('LI');
    fireEvent.click(screen.getByRole('button', { name: /Acme discovery call/ }));
    expect(context.navigation.page).toEqual({ kind: 'meeting', meeting: { kind: 'call', id: 'c1' } });
  });

  it('keeps a cut answer with why it stopped, says "Stopped." for an answer stopped early, and Shift+Enter does not send', async () => {
    const { ask, reply, field, model } = setup();
    await ask('First?');
    await reply(0).send('Half an ');
    await reply(0).fail(new AiError(502, 'bad gateway'));
    expect(screen.getByText('Half an')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't reach norvu's AI. Try again in a moment.");

    await ask('Second?');
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(screen.getByText('Stopped.')).toBeTruthy();

    fireEvent.change(field, { target: { value: 'Not yet' } });
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    expect(model.asked).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'New chat' }));
    expect(screen.getByRole('heading', { name: 'Ask your calls' })).toBeTruthy();
  });
});
