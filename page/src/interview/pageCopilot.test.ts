import { describe, expect, it, vi } from 'vitest';
import { captureFunctions, pageInterviewActions, selectPersonaByName, solveTarget } from './pageCopilot';
import { CopilotHarness } from './testing/copilotHarness';

const screenshot = { mime: 'image/jpeg', data: 'AAAA', thumbnail: [1, 2], pid: 7 };

describe('the page copilot', () => {
  it('captures a window without a process id and the display, each shot with a new id', async () => {
    const captureScreen = vi.fn(async () => screenshot);
    const { captureWindow, captureDisplay } = captureFunctions({ captureScreen });
    const [a, b] = [await captureWindow(), await captureDisplay()];
    expect(captureScreen.mock.calls).toEqual([['window'], ['display']]);
    expect(a).toMatchObject(screenshot);
    expect(a.id).not.toBe(b.id);
  });

  it.each([
    ['Interview candidate', false, true, 0],
    ['Interview candidate', true, true, 1],
    ['Sales', true, false, 0],
    [undefined, true, false, 0],
  ])('persona %j while recording %s: interview mode %s', (name, isListening, on, shown) => {
    const { copilot } = new CopilotHarness();
    copilot.setActive(!on);
    const live = { selectPersona: vi.fn(), isListening };
    const showInterview = vi.fn(async () => undefined);
    selectPersonaByName({ live, copilot, showInterview }, name);
    expect(live.selectPersona).toHaveBeenCalledWith(name);
    expect(copilot.active).toBe(on);
    expect(showInterview).toHaveBeenCalledTimes(shown);
  });

  it('the solve shortcut solves in the selected code tab, else the first code tab', () => {
    const h = new CopilotHarness();
    const c = h.copilot;
    c.setActive(true);
    c.addTab(h.codeTab);
    const copy = c.selectedID;
    expect(solveTarget(c)).toBe(copy);
    c.select(h.behavioralTab);
    expect(solveTarget(c)).toBe(h.codeTab);
    const solve = vi.spyOn(c, 'solve').mockResolvedValue();
    const actions = pageInterviewActions(c, {
      live: { selectPersona: vi.fn(), isListening: false },
      showInterview: vi.fn(),
    });
    actions.solve();
    expect(solve).toHaveBeenCalledWith(h.codeTab);
  });
});
