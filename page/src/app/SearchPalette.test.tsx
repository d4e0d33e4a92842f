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
