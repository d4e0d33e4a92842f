import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { MeetingPage } from './MeetingPage';

afterEach(cleanup);

it("the live meeting's page says while the call's recovery copy cannot be written", () => {
  const context = fakeContext();
  const copyError = "Couldn't write this call's recovery copy: No space left on device (os error 28).";
  render(
    <AppProvider context={context}>
      <MeetingPage meeting={{ kind: 'live' }} />
    </AppProvider>,
  );
  act(() => context.live.set({ status: { kind: 'listening', since: Date.now() }, copyError }));
  expect(screen.getByRole('alert').textContent).toBe(copyError);
  act(() => context.live.set({ copyError: undefined }));
  expect(screen.queryByRole('alert')).toBeNull();
});
