// Solving in a code tab, the isolated tests and the one repair round, over a scripted model and runner.
import { describe, expect, it } from 'vitest';
import { emptyCodeGuide } from './codeGuide';
import { copilotTexts, type SolutionVersion } from './copilotTypes';
import { CopilotHarness, clarificationText, gate, guideText, passed, settle, shot } from './testing/copilotHarness';

const STOP_LINE = 'Stopped after 10 seconds: an infinite loop, or input too large.';
const failed = (output: string) => ({ kind: 'failed' as const, output });
const fixedFile = 'def f(values):\n    return len(set(values))\n\nassert f([2, 2]) == 1';

function testOutput(user: string): string {
  const match = /<test_output>\n?([\s\S]*?)\n?<\/test_output>/.exec(user);
  return match?.[1] ?? '';
}

describe('solving', () => {
  it('solves a typed request from one window capture taken first, and empties the tray', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText());
    await h.copilot.ask('  Count the distinct values  ', h.codeTab);
    expect(h.captureWindow).toHaveBeenCalledTimes(1);
    const [request] = h.requests;
    expect(request?.images).toEqual([{ mime: 'image/jpeg', data: expect.stringMatching(/^jpeg-/) }]);
    expect(request?.user).toContain('Count the distinct values');
    expect(request).toMatchObject({ model: 'code-model', maxTokens: 8192 });
    expect(h.copilot.tray).toEqual([]);
    expect(h.version()).toMatchObject({ ask: 'Count the distinct values', sourceScreenshotCount: 1, tests: passed });
    expect(h.solution()?.generating).toBe(false);
  });

  it.each([
    ['fewer than 8 THEM words', 'Tell me about arrays please', copilotTexts.noProblem],
    ['8 THEM words described aloud', 'Write a function that counts the distinct values here', undefined],
  ])('with a failed capture and no request: %s', async (_name, said, error) => {
    const h = new CopilotHarness();
    h.captureWindow.mockRejectedValue(new Error("Couldn't find an open window"));
    h.them(said);
    h.replies.push(guideText());
    await h.copilot.solve(h.codeTab);
    expect(h.solution()?.error).toBe(error);
    expect(h.solution()?.versions).toHaveLength(error ? 0 : 1);
    expect(h.requests).toHaveLength(error ? 0 : 1);
  });

  it('keeps earlier versions when a later solve has nothing to go on', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText());
    await h.copilot.ask('Count the distinct values', h.codeTab);
    h.captureWindow.mockRejectedValue(new Error('no window'));
    await h.copilot.solve(h.codeTab);
    expect(h.solution()).toMatchObject({ error: copilotTexts.noProblem, generating: false });
    expect(h.solution()?.versions).toHaveLength(1);
  });

  it('answers a clarification with a combined ask on its own transcript and screenshots', async () => {
    const h = new CopilotHarness();
    h.them('Here is the problem for today about pairs of numbers');
    h.replies.push(clarificationText, guideText());
    await h.copilot.ask('Two sum', h.codeTab);
    const first = h.version() as SolutionVersion;
    expect(h.runTests).not.toHaveBeenCalled();
    h.them('And something unrelated said later on in the call');
    await h.copilot.ask('They are sorted', h.codeTab);
    expect(h.solution()?.versions).toHaveLength(2);
    expect(h.version()?.ask).toBe(
      'Two sum\n\nClarifying question: Are the values sorted?\n\nAdditional detail: They are sorted',
    );
    expect(h.version()?.sourceTranscript).toBe(first.sourceTranscript);
    expect(h.version()?.screenshots).toEqual(first.screenshots);
    expect(h.requests[1]?.user).not.toContain('something unrelated');
    expect(h.captureWindow).toHaveBeenCalledTimes(1);
  });

  const reopened = (fields: Partial<SolutionVersion>): SolutionVersion => ({
    guide: { ...emptyCodeGuide, language: 'python', clarification: true, sayFirst: 'Are the values sorted?' },
    screenshots: [],
    sourceScreenshotCount: 2,
    sourceTranscript: 'THEM: the problem',
    ask: undefined,
    at: '2026-01-01T00:00:00Z',
    tests: { kind: 'notRun' },
    repaired: false,
    ...fields,
  });

  it.each([
    ['screens lost and an empty tray', {}, 0, copilotTexts.reattach],
    ['screens lost, one of two back in the tray', {}, 1, copilotTexts.reattach],
    ['screens lost, both back in the tray', {}, 2, undefined],
    ['the task lost without any screens', { sourceTranscript: '', sourceScreenshotCount: 0 }, 0, copilotTexts.taskLost],
  ])('a reopened clarification: %s', async (_name, fields, trayShots, error) => {
    const h = new CopilotHarness();
    h.copilot.solutions.set(h.codeTab, {
      versions: [reopened(fields)],
      generating: false,
      showsWalkthrough: false,
    });
    for (let i = 0; i < trayShots; i++) h.copilot.addShot(shot(i * 50));
    h.replies.push(guideText());
    await h.copilot.ask('They are sorted', h.codeTab);
    expect(h.solution()?.error).toBe(error);
    expect(h.solution()?.versions).toHaveLength(error ? 1 : 2);
    if (!error) {
      expect(h.version()?.screenshots).toHaveLength(2);
      expect(h.copilot.tray).toEqual([]);
    }
  });

  it.each([
    ['an empty reply', '', copilotTexts.emptySolution, false],
    ['an opening without code', '@@LANGUAGE python\n@@SAYFIRST\nI will use a set.', copilotTexts.cutBeforeCode, false],
    ['a file without its end marker', guideText({ end: false, walkthrough: null }), copilotTexts.cutInCode, false],
    ['no walkthrough', guideText({ walkthrough: null }), 'It came back without the walkthrough. Try again.', true],
  ])('ends %s with its error; tested: %s', async (_name, reply, error, tested) => {
    const h = new CopilotHarness();
    h.replies.push(reply);
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.solution()?.error).toBe(error);
    expect(h.runTests).toHaveBeenCalledTimes(tested ? 1 : 0);
    expect(h.version()?.tests.kind).toBe(tested ? 'passed' : 'notRun');
  });

  it('stopping a solve that wrote nothing removes its version and the record', async () => {
    const h = new CopilotHarness();
    const held = gate();
    h.replies.push({ text: guideText(), gate: held.promise });
    const solving = h.copilot.ask('Count the distinct values', h.codeTab);
    await settle();
    expect(h.solution()?.generating).toBe(true);
    h.copilot.stopGenerating(h.codeTab);
    held.open();
    await solving;
    expect(h.solution()).toBeUndefined();
  });

  it('a reset during a solve leaves nothing of it', async () => {
    const h = new CopilotHarness();
    const held = gate();
    h.replies.push({ text: guideText(), gate: held.promise });
    const tab = h.codeTab;
    const solving = h.copilot.ask('Count the distinct values', tab);
    await settle();
    h.copilot.reset();
    held.open();
    await solving;
    expect(h.copilot.solutions.size).toBe(0);
    expect(h.copilot.tab(tab)).toBeUndefined();
    expect(h.runTests).not.toHaveBeenCalled();
  });

  it('Try again rewrites the current version in place from its own transcript', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText({ walkthrough: null }), guideText());
    await h.copilot.ask('Count the distinct values', h.codeTab);
    await h.copilot.retryCode(h.codeTab);
    expect(h.solution()?.versions).toHaveLength(1);
    expect(h.solution()?.error).toBeUndefined();
    expect(h.requests[1]?.user).not.toContain('@@FILE');
  });
});

describe('tests and the repair round', () => {
  it.each([
    ['a clarification', clarificationText],
    ['a guide without its end marker', guideText({ end: false })],
    ['a guide without a file', guideText({ file: null })],
  ])('%s is never tested', async (_name, reply) => {
    const h = new CopilotHarness();
    h.replies.push(reply);
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.runTests).not.toHaveBeenCalled();
    expect(h.version()?.tests).toEqual({ kind: 'notRun' });
  });

  it('a JavaScript solution shows the runner reason and gets no repair', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText({ language: 'javascript', file: 'console.assert(1 === 1);' }));
    h.testResults.push({ kind: 'unavailable', output: 'Tests run here only for Python.' });
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.runTests).toHaveBeenCalledWith('console.assert(1 === 1);', 'javascript');
    expect(h.version()?.tests).toEqual({ kind: 'unavailable', output: 'Tests run here only for Python.' });
    expect(h.requests).toHaveLength(1);
  });

  it('a failed test run is repaired once; the repaired file replaces it when it passes', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText({ walkthrough: null }), guideText({ file: fixedFile }));
    h.testResults.push(failed('Traceback\nAssertionError\n'), passed);
    await h.copilot.ask('Count the distinct values', h.codeTab);
    const repair = h.requests[1];
    expect(repair?.user).toContain('The previous solution failed its actual sandbox tests.');
    expect(testOutput(repair?.user ?? '')).toContain('AssertionError');
    expect(repair).toMatchObject({ model: 'code-model', maxTokens: 8192, system: h.requests[0]?.system });
    expect(repair?.images).toEqual(h.requests[0]?.images);
    expect(h.version()).toMatchObject({ repaired: true, tests: passed });
    expect(h.version()?.guide.file).toBe(fixedFile);
    expect(h.solution()?.error).toBeUndefined();
  });

  it('an endless loop fails with the stop line, and the repair request ends its output with it', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText(), guideText({ file: fixedFile }));
    const output = `looping\n${STOP_LINE}\n`;
    h.testResults.push(failed(output), failed('still wrong\n'));
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.requests).toHaveLength(2);
    expect(
      testOutput(h.requests[1]?.user ?? '')
        .trimEnd()
        .endsWith(STOP_LINE),
    ).toBe(true);
    // The repaired file failed too: the first file and its failure stay.
    expect(h.version()).toMatchObject({ repaired: false, tests: failed(output) });
    expect(h.version()?.guide.file).not.toBe(fixedFile);
    expect(h.runTests).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['asks a clarifying question', clarificationText],
    ['lacks its walkthrough', guideText({ file: fixedFile, walkthrough: null })],
    ['is cut before its end marker', guideText({ file: fixedFile, end: false })],
  ])('a repair that %s is neither run nor used', async (_name, reply) => {
    const h = new CopilotHarness();
    h.replies.push(guideText(), reply);
    h.testResults.push(failed('AssertionError\n'));
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.runTests).toHaveBeenCalledTimes(1);
    expect(h.version()).toMatchObject({ repaired: false, tests: failed('AssertionError\n') });
  });

  it.each([
    ['the repair stream fails', { text: '', error: new Error('down') }, []],
    ['the second run cannot start', guideText({ file: fixedFile }), [new Error('gone')]],
  ])('when %s the first failure stays', async (_name, reply, second) => {
    const h = new CopilotHarness();
    h.replies.push(guideText(), reply);
    h.testResults.push(failed('AssertionError\n'), ...second);
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.version()).toMatchObject({ repaired: false, tests: failed('AssertionError\n') });
    expect(h.solution()?.error).toBeUndefined();
  });

  it('a run that cannot start is unavailable with the page text', async () => {
    const h = new CopilotHarness();
    h.replies.push(guideText());
    h.testResults.push(new Error('command failed'));
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.version()?.tests).toEqual({ kind: 'unavailable', output: "Couldn't start an isolated test." });
  });

  it('sends only the last 4,000 graphemes of a long output to the repair', async () => {
    const h = new CopilotHarness();
    const unit = 'e\u0301👍🏽';
    const output = `${'x'.repeat(1000)}${unit.repeat(1000)}${'y'.repeat(2000)}`;
    h.replies.push(guideText(), guideText({ file: fixedFile }));
    h.testResults.push(failed(output), passed);
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(testOutput(h.requests[1]?.user ?? '')).toBe(`${unit.repeat(1000)}${'y'.repeat(2000)}`);
  });

  it('without a runner the tests stay not run', async () => {
    const h = new CopilotHarness({ runTests: false });
    h.replies.push(guideText());
    await h.copilot.ask('Count the distinct values', h.codeTab);
    expect(h.version()?.tests).toEqual({ kind: 'notRun' });
  });
});

describe('a test run that no longer runs shows as not run', () => {
  async function runningTests() {
    const h = new CopilotHarness();
    let finish: (result: ReturnType<typeof failed>) => void = () => undefined;
    h.testResults.push(new Promise((resolve) => (finish = resolve)));
    h.replies.push(guideText());
    const solving = h.copilot.ask('Count the distinct values', h.codeTab);
    await settle();
    await settle();
    const first = h.version() as SolutionVersion;
    expect(first.tests.kind).toBe('running');
    return { h, first, solving, finish };
  }

  it.each([
    ['a new solve of the tab', (h: CopilotHarness) => void h.copilot.solve(h.codeTab, { ask: 'Another task' })],
    ['stopGenerating', (h: CopilotHarness) => h.copilot.stopGenerating(h.codeTab)],
    ['newChat', (h: CopilotHarness) => h.copilot.newChat(h.codeTab)],
  ])('after %s', async (_name, drop) => {
    const { h, first, solving, finish } = await runningTests();
    h.replies.push({ text: guideText(), gate: new Promise(() => undefined) });
    drop(h);
    expect(first.tests).toEqual({ kind: 'notRun' });
    finish(failed('AssertionError\n'));
    await solving;
    expect(first.tests).toEqual({ kind: 'notRun' });
    expect(h.requests.some((request) => request.user.includes('failed its actual sandbox tests'))).toBe(false);
  });
});
