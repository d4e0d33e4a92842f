import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Adapter } from '../../foundation/adapterTypes';
import { AppProvider } from '../appReact';
import { fakeContext } from '../testing/fakeContext';
import { Onboarding } from './Onboarding';
import { PROGRESS_KEY, restartOnboarding } from './progress';
import { SHORTCUT_HINT_MS } from './OnboardingStepView';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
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
  it('a stored step past the end resumes at the last step, its heading focused, and claims no check it did not run', async () => {
    localStorage.setItem(PROGRESS_KEY, JSON.stringify({ started: true, complete: false, step: 42 }));
    renderOnboarding();
    const heading = await screen.findByRole('heading', { name: 'Almost set.' });
    expect(document.activeElement).toBe(heading);
    expect(screen.getByText('soundcheck 11/11')).toBeTruthy();
    expect(screen.getByText('The microphone check did not pass: it did not run.')).toBeTruthy();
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

  const button = (name: string) => screen.getByRole('button', { name });
  const consentBox = () => screen.getByRole<HTMLInputElement>('checkbox', { name: /let people know/ });
  const startAt = (step: number, context = fakeContext()) => {
    localStorage.setItem(PROGRESS_KEY, JSON.stringify({ started: true, complete: false, step }));
    return renderOnboarding(context);
  };

  it.each<[string, () => Promise<number>, string, string[]]>([
    ['both sources heard', async () => 0.3, "Soundcheck passed. You're set.", []],
    [
      'a failing microphone',
      async () => Promise.reject(new Error('Device busy')),
      'Almost set.',
      ['The microphone check did not pass: it could not start (Device busy).'],
    ],
  ])('the last step after %s', async (_name, microphone, heading, lines) => {
    vi.useFakeTimers();
    const context = fakeContext();
    const adapter: Adapter = context.adapter;
    adapter.soundcheckAudio = (source) => (source === 'microphone' ? microphone() : Promise.resolve(0.3));
    startAt(4, context);
    await act(() => vi.advanceTimersByTimeAsync(1_200));
    fireEvent.click(button('Skip for now'));
    fireEvent.click(button('Skip for now'));
    fireEvent.click(button('Continue'));
    fireEvent.click(button('Continue'));
    fireEvent.click(consentBox());
    fireEvent.click(button('Continue'));
    act(() => context.bus.emit('shortcut', 'suggest'));
    expect(screen.getByRole('heading', { name: heading })).toBeTruthy();
    for (const line of lines) expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByText(/Settings \(Rerun setup\)/) !== null).toBe(lines.length > 0);
  });

  it('the consent tick must be given again after Back, whichever way the user went', () => {
    startAt(8);
    fireEvent.click(consentBox());
    fireEvent.click(button('Continue'));
    fireEvent.click(button('Back'));
    expect(consentBox().checked).toBe(false);
    expect(button('Continue').hasAttribute('disabled')).toBe(true);
    fireEvent.click(consentBox());
    fireEvent.click(button('Back'));
    fireEvent.click(button('Continue'));
    expect(consentBox().checked).toBe(false);
    expect(button('Continue').hasAttribute('disabled')).toBe(true);
  });

  it('the shortcut step offers Continue 5 s after it shows, whatever the calendar does meanwhile', () => {
    vi.useFakeTimers();
    const context = startAt(9);
    expect(screen.getByText('Press Ctrl Space to continue')).toBeTruthy();
    act(() => vi.advanceTimersByTime(SHORTCUT_HINT_MS - 1_000));
    act(() => context.calendar.set([]));
    act(() => vi.advanceTimersByTime(1_000));
    expect(button('Continue')).toBeTruthy();
  });
});
