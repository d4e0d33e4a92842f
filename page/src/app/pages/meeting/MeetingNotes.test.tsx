import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { CalendarEvent } from '../../../library/record';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { MeetingPage } from './MeetingPage';

afterEach(cleanup);

describe('the notes of an empty note', () => {
  it('keep what was typed when the field loses focus and when the page is opened again', () => {
    const context = fakeContext();
    const page = () => (
      <AppProvider context={context}>
        <MeetingPage meeting={{ kind: 'live' }} />
      </AppProvider>
    );
    const first = render(page());
    const notes = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Notes' });
    fireEvent.focus(notes);
    fireEvent.change(notes, { target: { value: 'Sam wants SSO' } });
    fireEvent.blur(notes);
    expect(notes.value).toBe('Sam wants SSO');
    first.unmount();

    render(page());
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Notes' }).value).toBe('Sam wants SSO');
  });
});

describe('the notes field of a meeting whose recording starts while it has focus', () => {
  const event: CalendarEvent = {
    id: 'sso',
    title: 'SSO review',
    start: new Date(Date.now() - 300_000),
    end: new Date(Date.now() + 3_600_000),
    attendees: [],
  };

  it.each([
    ["the meeting's page", { kind: 'event', event } as const, 'Ask about SSO', 'Typed in the panel\n\nAsk about SSO'],
    ['the note page, started elsewhere', { kind: 'live' } as const, 'PRIVATE: Acme budget 40k', ''],
  ])('%s shows what the recording holds, and typing goes on from there', (_what, meeting, typed, recorded) => {
    const context = fakeContext();
    const { live } = context;
    render(
      <AppProvider context={context}>
        <MeetingPage meeting={meeting} />
      </AppProvider>,
    );
    const notes = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Notes' });
    fireEvent.focus(notes);
    fireEvent.change(notes, { target: { value: typed } });
    // Ctrl+Shift+L: the recording listens with the meeting under way and holds its notes.
    act(() => {
      live.set({ status: { kind: 'listening', since: Date.now() }, event });
      live.update({ notes: recorded });
    });
    expect(notes.value).toBe(recorded);
    fireEvent.change(notes, { target: { value: `${notes.value}!` } });
    fireEvent.blur(notes);
    expect(live.notes).toBe(`${recorded}!`);
  });
});
