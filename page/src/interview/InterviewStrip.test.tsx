import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { ObservableStore } from '../foundation/store';
import { InterviewStrip } from './InterviewStrip';
import { SessionSaver } from './sessionSaver';
import { fakeCollector, filledCopilot } from './testing/sessionFixtures';

afterEach(cleanup);
const ID = 'call-1';

function strip(options: { busy?: boolean } = {}) {
  const files = new MemoryFiles({ [`calls/${ID}/call.json`]: '{}' });
  const showInterview = vi.fn(async () => undefined);
  const adapter = Object.assign(Object.create(files) as MemoryFiles, {
    clearRepoScreens: async () => undefined,
    showInterview,
  });
  const copilot = filledCopilot();
  const saver = new SessionSaver({
    files: adapter,
    copilot,
    collector: fakeCollector(),
    keepScreenshots: () => false,
    callInProgress: () => options.busy ?? false,
  });
  const live = new ObservableStore();
  const view = () => render(<InterviewStrip callId={ID} sessions={saver} live={live} />);
  return { files, saver, view, showInterview, copilot };
}

describe('the call page interview strip', () => {
  it('a failed save shows its error with Retry, which writes the session; then the session can be reopened', async () => {
    const { files, saver, view, showInterview } = strip();
    files.failOnce('writeText', `calls/${ID}/interview.json`, 'Disk full');
    await saver.save(ID);
    view();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't save the interview session. Try again.");
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    fireEvent.click(await screen.findByRole('button', { name: "Reopen this call's pop-up" }));
    expect(showInterview).toHaveBeenCalled();
  });

  it('an unreadable session says so and offers no reopening', async () => {
    const { files, view } = strip();
    files.files.set(`calls/${ID}/interview.json`, '{"tabs": 3}');
    view();
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't read this interview session.");
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('offers no reopening while a call is recording or unsaved', async () => {
    const { saver, view } = strip({ busy: true });
    await saver.save(ID);
    view();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByRole('button')).toBeNull();
  });
});
