import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { serializeCall } from '../../../library/calls';
import { newCall } from '../../../library/record';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { CallPage } from './CallPage';

afterEach(cleanup);

const call = (id: string, minute: number, said: string) =>
  newCall({
    id,
    title: `Call ${id}`,
    startedAt: new Date(Date.UTC(2025, 2, 5, 14, minute)),
    lines: [{ speaker: 'them', text: said, at: new Date(Date.UTC(2025, 2, 5, 14, minute, 5)) }],
  });

describe('the call page', () => {
  it('shows the transcript when its read overlaps a write of another call', async () => {
    const context = fakeContext();
    for (const saved of [call('a', 1, 'Can we see the security report?'), call('b', 2, 'Hello')])
      context.files.files.set(`calls/${saved.id}/call.json`, serializeCall(saved));
    await context.library.reload();
    const read = context.files.hold('readText', 'calls/a/call.json');
    const page = (
      <AppProvider context={context}>
        <CallPage call={context.library.call('a') ?? call('a', 1, '')} />
      </AppProvider>
    );
    render(page);
    await read.reached;
    await act(() => context.library.setNotes('b', 'Written meanwhile'));
    read.release();
    await waitFor(() => expect(screen.getByText('Can we see the security report?')).toBeTruthy());
    expect(screen.getByRole('button', { name: 'Copy as Markdown' }).hasAttribute('disabled')).toBe(false);
  });
});
