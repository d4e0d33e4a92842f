import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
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
