import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import { Onboarding } from './Onboarding';
import { PROGRESS_KEY, restartOnboarding } from './progress';

afterEach(cleanup);
beforeEach(() => localStorage.clear());

function renderOnboarding(context = fakeContext()) {
  render(
    <AppProvider context={context}>
      <Onboarding />
    </AppProvider>,
  );
  return context;
}

describe('Onboarding', () => {
  it('a stored step past the end resumes at the last step, its heading focused', async () => {
    localStorage.setItem(PROGRESS_KEY, JSON.stringify({ started: true, complete: false, step: 42 }));
    renderOnboarding();
    const heading = await screen.findByRole('heading', { name: "Soundcheck passed. You're set." });
    expect(document.activeElement).toBe(heading);
    expect(screen.getByText('soundcheck 11/11')).toBeTruthy();
  });

  it('an existing user does not see it until "Rerun setup", which starts at step 1', async () => {
    const context = fakeContext();
    await context.adapter.writeText('calls/C1/call.json', '{}');
    renderOnboarding(context);
    await act(async () => undefined);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(JSON.parse(localStorage.getItem(PROGRESS_KEY) ?? 'null')).toEqual({
      started: true,
      complete: true,
      step: 0,
    });
    act(() => restartOnboarding());
    expect(await screen.findByText('soundcheck 1/11')).toBeTruthy();
  });
});
