// The settings' Interview section and the interview shortcut rows.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultInterviewShortcuts, ShortcutStore } from '../foundation/shortcuts';
import { ObservableStore } from '../foundation/store';
import { WindowPrefs } from '../foundation/windowPrefs';
import { PromptDefinition } from '../text/promptPack';
import { emptyInterviewProfile, type InterviewProfile } from './interviewProfile';
import { InterviewSettings, type InterviewProfileEditing } from './InterviewSettings';
import { InterviewShortcutRows, shortcutTexts } from './InterviewShortcutRows';

afterEach(cleanup);

class FakeProfile extends ObservableStore implements InterviewProfileEditing {
  loaded = true;
  error: string | undefined;
  saved: InterviewProfile[] = [];
  constructor(public profile: InterviewProfile) {
    super();
  }
  set(profile: InterviewProfile): void {
    this.profile = profile;
    this.saved.push(profile);
    this.changed();
  }
}

describe('the Interview settings section', () => {
  it('sets the mode, the see-through slider and the look', () => {
    const prefs = new WindowPrefs();
    const collect = vi.fn();
    render(<InterviewSettings windowPrefs={prefs} collect={collect} />);
    fireEvent.change(screen.getByRole('combobox', { name: 'Turn on Interview mode' }), { target: { value: 'always' } });
    expect(prefs.prefs.mode).toBe('always');
    fireEvent.change(screen.getByRole('slider'), { target: { value: '0.6' } });
    expect(prefs.prefs.popupOpacity).toBeCloseTo(0.4);
    expect(screen.getByText('See-through: 60%')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Collect repository context' }));
    expect(collect).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Keep interview screenshots with the call' }));
    expect(prefs.prefs.keepScreenshots).toBe(true);
    // Without the profile's store the profile rows are not shown.
    expect(screen.queryByText('About you')).toBeNull();
  });

  it('saves a prompt as YOURS, and one equal to its default leaves no override', () => {
    const profile = new FakeProfile({ ...emptyInterviewProfile, chatPrompt: 'Be brief.' });
    render(<InterviewSettings windowPrefs={new WindowPrefs()} collect={() => undefined} profile={profile} />);
    expect(screen.getByText('Outside Interview mode · Plain chat · YOURS')).toBeTruthy();
    const code = 'Code & system design tab · Script · left half';
    expect(screen.getByText(`${code} · DEFAULT`)).toBeTruthy();
    const box = screen.getByRole('textbox', { name: code });
    expect(box).toHaveProperty('value', PromptDefinition.defaultCode);
    fireEvent.change(box, { target: { value: 'Use Go.' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Save prompt' })[0] as HTMLElement);
    expect(profile.profile.codePrompt).toBe('Use Go.');
    expect(screen.getByText(`${code} · YOURS`)).toBeTruthy();
    fireEvent.change(box, { target: { value: PromptDefinition.defaultCode } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Save prompt' })[0] as HTMLElement);
    expect('codePrompt' in profile.profile).toBe(false);
    fireEvent.click(screen.getAllByRole('button', { name: 'Use the default prompt' })[4] as HTMLElement);
    expect('chatPrompt' in profile.profile).toBe(false);
  });

  it('edits stories, the role and the language, each edit saving the whole profile', () => {
    const profile = new FakeProfile({ ...emptyInterviewProfile, extra: 'kept' });
    const splitStories = vi.fn((text: string) => [{ id: 's9', title: text.slice(0, 5), text }]);
    render(
      <InterviewSettings
        windowPrefs={new WindowPrefs()}
        collect={() => undefined}
        profile={profile}
        splitStories={splitStories}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Add story' }));
    expect(profile.profile.stories).toMatchObject([{ title: 'New story', text: '' }]);
    expect(screen.getByText('Your stories · 1')).toBeTruthy();
    const addStories = screen.getByRole('button', { name: 'Add stories' });
    expect(addStories).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Paste your interview notes' }), {
      target: { value: 'Shipped it' },
    });
    fireEvent.click(addStories);
    expect(profile.profile.stories).toHaveLength(2);
    fireEvent.change(screen.getByRole('textbox', { name: 'Company' }), { target: { value: 'Acme' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Solution language' }), { target: { value: 'Rust' } });
    expect(profile.profile).toMatchObject({ role: { company: 'Acme' }, language: 'Rust', extra: 'kept' });
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete story' })[0] as HTMLElement);
    expect(profile.profile.stories).toHaveLength(1);
  });

  it('shows the profile store error, and no profile rows until it has loaded', () => {
    const profile = new FakeProfile(emptyInterviewProfile);
    profile.loaded = false;
    profile.error = "Couldn't read your interview profile.";
    render(<InterviewSettings windowPrefs={new WindowPrefs()} collect={() => undefined} profile={profile} />);
    expect(screen.getByRole('alert').textContent).toBe("Couldn't read your interview profile.");
    expect(screen.queryByText('About you')).toBeNull();
  });
});

describe('the interview shortcut rows', () => {
  // The store keeps its bindings in local storage: each case starts from the defaults.
  beforeEach(() => localStorage.clear());

  function setup() {
    const configure = vi.fn(async (_bindings: unknown) => [] as string[]);
    const store = new ShortcutStore({ configureInterviewShortcuts: configure as never });
    const view = render(<InterviewShortcutRows shortcuts={store} />);
    const title = defaultInterviewShortcuts[0]?.title ?? '';
    return { store, configure, view, button: () => screen.getByRole('button', { name: new RegExp(`^${title}:`) }) };
  }

  it('waits for keys with every other button disabled, ignores keys that cannot be shortcuts, and binds the next', async () => {
    const { store, button, configure } = setup();
    fireEvent.click(button());
    const waiting = screen.getByRole('button', { name: shortcutTexts.waiting });
    // The waiting button keeps its focus: a disabled one would drop it to the page.
    expect(waiting).toHaveProperty('disabled', false);
    const others = screen.getAllByRole('button').filter((each) => each !== waiting);
    expect(others.every((each) => (each as HTMLButtonElement).disabled)).toBe(true);
    expect(store.suspended).toBe(true);
    fireEvent.keyDown(window, { key: 'a', code: 'KeyA', shiftKey: true });
    expect(screen.getByRole('button', { name: shortcutTexts.waiting })).toBeTruthy();
    await act(async () => {
      fireEvent.keyDown(window, { key: 'j', code: 'KeyJ', ctrlKey: true, altKey: true });
    });
    expect(store.bindings.toggleInterview).toBe('Ctrl+Alt+KeyJ');
    expect(store.suspended).toBe(false);
    expect(button().textContent).toBe('Ctrl Alt J');
    expect(configure).toHaveBeenCalled();
  });

  it.each([
    ['Escape', 'Ctrl+Alt+Shift+KeyA'],
    ['Delete', null],
    ['Backspace', null],
  ])('%s ends the wait', async (key, binding) => {
    const { store, button } = setup();
    fireEvent.click(button());
    await act(async () => {
      fireEvent.keyDown(window, { key, code: key });
    });
    expect(store.bindings.toggleInterview).toBe(binding);
    expect(store.suspended).toBe(false);
    expect(button().textContent).toBe(binding === null ? 'Off' : 'Ctrl Alt Shift A');
  });

  it('gives the shortcuts back when the view goes away while waiting, and says which keys are taken', async () => {
    const { store, button, view } = setup();
    store.taken = ['toggleInterview'];
    fireEvent.click(button());
    expect(screen.getByText(shortcutTexts.taken)).toBeTruthy();
    view.unmount();
    await act(async () => undefined);
    expect(store.suspended).toBe(false);
  });
});
