import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { RecentCalls } from './RecentCalls';

afterEach(cleanup);

it('shows how far the first reading of the calls has come instead of the empty library text', () => {
  const context = fakeContext();
  context.library.reading = { done: 3120, total: 10000 };
  render(
    <AppProvider context={context}>
      <RecentCalls />
    </AppProvider>,
  );
  expect(screen.getByRole('status').textContent).toBe('Reading your calls… 3,120 of 10,000');
  expect(screen.queryByText('Your notes show up here after each call.')).toBeNull();
});
