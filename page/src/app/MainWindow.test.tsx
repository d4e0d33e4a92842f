import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { AppProvider } from './appReact';
import { MainWindow } from './MainWindow';
import type { Page } from './navigator';
import { fakeContext } from './testing/fakeContext';

// The page shown stands in for the window's content: how often it is drawn.
const drawn = vi.hoisted(() => ({ pages: [] as string[] }));
vi.mock('./PageView', () => ({
  PageView: ({ page }: { page: Page }) => {
    drawn.pages.push(page.kind);
    return <h1>{page.kind}</h1>;
  },
}));

afterEach(() => {
  cleanup();
  drawn.pages = [];
});

it('draws its content once as it opens and again only when what it shows changes', () => {
  const context = fakeContext();
  render(
    <AppProvider context={context}>
      <MainWindow />
    </AppProvider>,
  );
  // Its frame, known once drawn, and the palette opening change nothing in the page shown.
  expect(drawn.pages).toEqual(['home']);
  fireEvent.keyDown(window, { key: 'k', code: 'KeyK', ctrlKey: true });
  expect(screen.getByRole('combobox')).toBeTruthy();
  expect(drawn.pages).toEqual(['home']);
  act(() => context.navigation.open({ kind: 'chat' }));
  expect(drawn.pages).toEqual(['home', 'chat']);
  expect(screen.getByRole('heading', { name: 'chat' })).toBeTruthy();
});
