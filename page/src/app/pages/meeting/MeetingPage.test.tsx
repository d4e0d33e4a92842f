import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { TranscriptLine } from '../../../text/transcriptModel';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { MeetingPage } from './MeetingPage';

afterEach(cleanup);

const line = (id: string, speaker: 'you' | 'them', finalText: string, volatileText = ''): TranscriptLine => ({
  id,
  speaker,
  finalText,
  volatileText,
  startedAt: 0,
  updatedAt: 0,
  isQuestion: speaker === 'them' && finalText.endsWith('?'),
});

describe('the live meeting page', () => {
  it("shows the side panel's transcript view while the call records", () => {
    const context = fakeContext();
    context.live.set({ status: { kind: 'listening', since: Date.now() }, heardThem: false });
    render(
      <AppProvider context={context}>
        <MeetingPage meeting={{ kind: 'live' }} />
      </AppProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Show the transcript' }));
    expect(screen.getByText('Listening. Nothing heard yet.')).toBeTruthy();

    act(() =>
      context.live.set({
        heardThem: true,
        themName: 'Dana',
        transcript: {
          recentText: () => '',
          lines: [line('a', 'you', 'Hi Dana.'), line('b', 'them', 'How does the pilot work?', 'and the')],
        },
      }),
    );
    const lines = Array.from(document.querySelectorAll('.live-transcript .transcript-line'));
    expect(lines.map((shown) => shown.textContent)).toEqual(['You Hi Dana.', 'Dana How does the pilot work? and the']);
    // The newest line is THEM's question: marked, with its speaker highlighted.
    expect(lines[1]?.classList.contains('transcript-line--newest')).toBe(true);
    expect(lines[1]?.querySelector('.speaker--question')).not.toBeNull();
  });
});
