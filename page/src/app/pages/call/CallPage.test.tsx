import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CALL_FILE_MOST, serializeCall } from '../../../library/calls';
import { callHead, type CallRecord, newCall } from '../../../library/record';
import { testCall } from '../../../library/record/testing/calls';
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

describe('the page of a call larger than any real one', () => {
  it('says so and where its file is, without reading the file', async () => {
    const whole = testCall('2025-03-05-140000-huge');
    const call = callHead(whole);
    const context = fakeContext([call as CallRecord]);
    context.appInfo.take({
      version: '1',
      serverUrl: null,
      dataDir: '/home/ada/.local/share/Norvu',
      homeDir: '/home/ada',
    });
    const path = `calls/${call.id}/call.json`;
    const text = serializeCall(whole);
    context.files.files.set(path, text + ' '.repeat(CALL_FILE_MOST + 1 - text.length));
    const read = vi.spyOn(context.files, 'readText');
    render(
      <AppProvider context={context}>
        <CallPage call={call} />
      </AppProvider>,
    );
    await waitFor(() =>
      expect(screen.getByText('This call is too large to open here: its file is 17 MB.')).toBeTruthy(),
    );
    expect(screen.getByText(`~/.local/share/Norvu/${path}`)).toBeTruthy();
    expect(screen.queryByLabelText('My notes')).toBeNull();
    expect(read).not.toHaveBeenCalledWith(path);
  });
});
