import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { AppProvider } from '../../appReact';
import { fakeContext } from '../../testing/fakeContext';
import { readingText } from './ReadingProgress';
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

it.each([
  [0, 7, '0 of 7'],
  [999, 1000, '999 of 1,000'],
  [12345, 123456, '12,345 of 123,456'],
  [999999, 1234567, '999,999 of 1,234,567'],
])('counts %i of %i read without setting up the engine’s number formats', (done, total, text) => {
  const toLocale = vi.spyOn(Number.prototype, 'toLocaleString');
  const format = vi.spyOn(Intl, 'NumberFormat');
  try {
    expect(readingText({ done, total })).toBe(`Reading your calls… ${text}`);
    expect(toLocale).not.toHaveBeenCalled();
    expect(format).not.toHaveBeenCalled();
  } finally {
    toLocale.mockRestore();
    format.mockRestore();
  }
});
