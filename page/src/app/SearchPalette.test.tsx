import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { AppProvider } from './appReact';
import { SearchPalette } from './SearchPalette';
import { fakeContext } from './testing/fakeContext';

afterEach(cleanup);

it('says, while the calls are first read, that quick find searched only the calls read so far', () => {
  const context = fakeContext();
  let reading: { listed: number; total: number } | undefined = { listed: 3120, total: 10000 };
  Object.defineProperty(context.library, 'readSoFar', { get: () => reading });
  render(
    <AppProvider context={context}>
      <SearchPalette onClose={() => {}} />
    </AppProvider>,
  );
  fireEvent.change(screen.getByRole('combobox'), { target: { value: 'dana' } });
  expect(screen.getByRole('status').textContent).toBe(
    'Searched 3,120 of 10,000 calls. The others are still being read.',
  );
  reading = undefined;
  act(() => context.library.clearError());
  expect(screen.queryByRole('status')).toBeNull();
});

it('keeps the chosen entry chosen as matches found later come in above it', () => {
  const context = fakeContext();
  let found = ['Setup call'];
  let tell = () => {};
  context.search.meetings = () =>
    found.map((title) => ({ title, meeting: { kind: 'event', event: { id: title } } }) as never);
  context.search.subscribe = (listener) => {
    tell = listener;
    return () => {};
  };
  render(
    <AppProvider context={context}>
      <SearchPalette onClose={() => {}} />
    </AppProvider>,
  );
  const box = screen.getByRole('combobox');
  fireEvent.change(box, { target: { value: 'set' } });
  fireEvent.keyDown(box, { key: 'ArrowDown' });
  const chosen = () => screen.getAllByRole('option').find((option) => option.getAttribute('aria-selected') === 'true');
  expect(chosen()?.textContent).toBe('Go to settings');
  found = ['Setup call', 'Settlement review', 'Asset sync'];
  act(() => tell());
  expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
    'Setup call',
    'Settlement review',
    'Asset sync',
    'Go to settings',
  ]);
  expect(chosen()?.textContent).toBe('Go to settings');
  // A new query starts from its first entry.
  fireEvent.change(box, { target: { value: 'sett' } });
  expect(chosen()?.textContent).toBe('Setup call');
});
