import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TrayShot } from './copilotTypes';
import type { ModelRequest } from './interviewModelStream';
import { RepoCollector } from './repoCollector';
import { COMPLETENESS_NOTE, mergePages, parseExtraction, repoContextFiles, type RepoPage } from './repoPages';
import { settle } from './testing/copilotHarness';

const lines = (from: number, to: number, text = (n: number) => `line ${n}`) =>
  Array.from({ length: to - from + 1 }, (_, i) => text(from + i));
const page = (path: string, firstLine: number | null, body: string[]): RepoPage => ({ path, firstLine, lines: body });

describe('parseExtraction', () => {
  it.each([
    ['a list wrapped in prose', 'Here: [{"path":"a.py","firstLine":1,"lines":["x"]}] done', 1],
    [
      'entries of the wrong shape dropped',
      '[{"path":" ","lines":["x"]},{"path":"a","lines":[]},{"path":"a","firstLine":1.5,"lines":["x"]},{"path":"a","lines":["x"]},3]',
      1,
    ],
  ])('%s', (_name, text, count) => {
    expect(parseExtraction(text)).toHaveLength(count);
  });

  it.each([
    ['no list', 'sorry'],
    ['broken JSON', '[{]'],
    ['an object', '{"a":1}'],
  ])('%s fails', (_name, text) => {
    expect(() => parseExtraction(text)).toThrow('Invalid repository extraction');
  });
});

describe('mergePages', () => {
  it('joins src/app.py 1–40 and app.py 35–80 into one 80-line file, and marks a conflict', () => {
    const [file] = mergePages([
      page('./src/app.py', 1, lines(1, 40)),
      page(
        'app.py',
        35,
        lines(35, 80, (n) => (n === 37 ? 'other 37' : `line ${n}`)),
      ),
    ]).files;
    expect(file?.path).toBe('src/app.py');
    expect(file?.lineCount).toBe(80);
    expect(file?.conflicts).toEqual([37]);
    expect(file?.text).toContain(
      '// … conflicting captures for line 37 …\n// variant: line 37\n// variant: other 37\n',
    );
  });

  it('marks gaps, also before the first captured line', () => {
    const [file] = mergePages([page('a.py', 5, lines(5, 40)), page('a.py', 61, lines(61, 80))]).files;
    expect(file?.missing).toEqual([
      [1, 4],
      [41, 60],
    ]);
    expect(file?.text).toContain('// … lines 41–60 not captured …');
    expect(file?.text.startsWith('// … lines 1–4 not captured …')).toBe(true);
  });

  it('keeps a short path that ends two longer ones as a file of its own; files sorted by path', () => {
    const files = mergePages([
      page('b/utils.py', 1, ['b']),
      page('a/utils.py', 1, ['a']),
      page('utils.py', 1, ['u']),
    ]).files;
    expect(files.map((f) => f.path)).toEqual(['a/utils.py', 'b/utils.py', 'utils.py']);
  });

  it.each([
    [
      'overlapping pages joined once',
      [
        ['a', 'b', 'c'],
        ['b', 'c', 'd'],
      ],
      'a\nb\nc\nd',
      4,
    ],
    [
      'the same page twice adds nothing',
      [
        ['a', 'b'],
        ['a', 'b'],
      ],
      'a\nb',
      2,
    ],
    [
      'a page before the file is put in front',
      [
        ['c', 'd'],
        ['a', 'c', 'd'],
      ],
      'a\nc\nd',
      3,
    ],
    [
      'an overlap of braces only is appended whole',
      [
        ['x', '}', ')'],
        ['}', ')', 'y'],
      ],
      'x\n}\n)\n}\n)\ny',
      6,
    ],
  ])('unnumbered: %s', (_name, bodies, text, count) => {
    const [file] = mergePages(bodies.map((body) => page('a.py', null, body))).files;
    expect([file?.text, file?.lineCount, file?.hasUnnumberedPages]).toEqual([text, count, true]);
  });

  it('repoContextFiles adds the completeness note to files with unnumbered pages', () => {
    const { files } = mergePages([page('a.py', null, ['x']), page('b.py', 1, ['y'])]);
    expect(repoContextFiles({ files })).toEqual([
      { path: 'a.py', text: `x\n${COMPLETENESS_NOTE}` },
      { path: 'b.py', text: 'y' },
    ]);
  });
});

describe('RepoCollector', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  let grey = 0;
  const screen = (pid: number | null = 42, level = (grey += 10)): TrayShot => ({
    id: `s${level}`,
    mime: 'image/jpeg',
    data: `jpeg${level}`,
    thumbnail: new Array<number>(16).fill(level),
    pid,
  });

  function collector(options: { active?: boolean; replies?: string[]; keep?: boolean; gate?: Promise<void> } = {}) {
    const captures: (TrayShot | Error | Promise<TrayShot>)[] = [];
    const requests: ModelRequest[] = [];
    const replies = options.replies ?? [];
    const added: unknown[] = [];
    const store = new RepoCollector({
      callActive: () => options.active ?? true,
      keepScreenshots: () => options.keep ?? true,
      model: () => 'code-model',
      capture: vi.fn(async () => {
        const next = await (captures.shift() ?? screen());
        if (next instanceof Error) throw next;
        return next;
      }),
      async *stream(request) {
        requests.push(request);
        await options.gate;
        const reply = replies.shift() ?? '[]';
        if (reply === 'fail') throw new Error('model down');
        yield reply;
      },
      onAdd: (files) => added.push(files),
      now: () => Date.now(),
    });
    return { store, captures, requests, replies, added };
  }
  const reply = (path: string, first: number, n = 3) =>
    JSON.stringify([{ path, firstLine: first, lines: lines(first, first + n - 1) }]);

  it('without a recording stays idle with the error', () => {
    const { store } = collector({ active: false });
    store.start();
    expect([store.phase, store.error]).toEqual([
      'idle',
      'Start a call first. Collected files are used only for that call.',
    ]);
  });

  it('captures every 2 s, reads changed screens two at a time, and adds the ticked files', async () => {
    const { store, requests, added } = collector({ replies: [reply('a.py', 1)] });
    store.start();
    await vi.advanceTimersByTimeAsync(2_000);
    await settle();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toEqual(
      expect.objectContaining({
        model: 'code-model',
        maxTokens: 16_384,
        user: 'Read the attached editor screens in order.',
      }),
    );
    expect(requests[0]?.images).toHaveLength(2);
    expect(store.preview.files.map((f) => f.path)).toEqual(['a.py']);
    expect(store.count).toBe(2);
    store.setSelected('a.py', false);
    store.setSelected('a.py', true);
    const finished = store.done();
    await vi.advanceTimersByTimeAsync(0);
    await finished;
    expect(store.phase).toBe('review');
    store.add();
    expect(added).toEqual([[{ path: 'a.py', text: 'line 1\nline 2\nline 3' }]]);
    expect(store.approvedShots).toHaveLength(3);
  });

  it('an unchanged screen is not kept; a lone screen is read once 6 s passed without change', async () => {
    const { store, captures, requests } = collector();
    const same = screen();
    captures.push(
      same,
      { ...same, id: 'again' },
      { ...same, id: 'again2' },
      { ...same, id: 'a3' },
      { ...same, id: 'a4' },
    );
    store.start();
    await vi.advanceTimersByTimeAsync(4_000);
    expect([store.count, requests.length]).toEqual([1, 0]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(requests).toHaveLength(1);
    store.endCall();
  });

  it('a first capture without a process fails; three failures in a row pause with the error', async () => {
    const { store, captures } = collector();
    captures.push(screen(null), new Error('gone'), new Error('gone'));
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    expect([store.failures, store.paused]).toEqual([1, false]);
    await vi.advanceTimersByTimeAsync(4_000);
    expect([store.failures, store.paused, store.error]).toEqual([
      3,
      true,
      "Couldn't capture the selected app. Bring it back on screen, then resume or finish.",
    ]);
    store.togglePause();
    expect([store.paused, store.error]).toEqual([false, undefined]);
    store.endCall();
  });

  it('a capture without a process that arrives after the user paused is dropped, not failed', async () => {
    const { store, captures } = collector();
    let arrive: (shot: TrayShot) => void = () => undefined;
    captures.push(new Promise<TrayShot>((resolve) => (arrive = resolve)));
    store.start();
    store.togglePause();
    arrive(screen(null));
    await vi.advanceTimersByTimeAsync(0);
    expect([store.failures, store.count, store.error]).toEqual([0, 0, undefined]);
    store.endCall();
  });

  it('a batch that fails three times is dropped with its error; the next batch is read', async () => {
    const { store, requests } = collector({ replies: ['fail', 'no list', 'fail', reply('b.py', 1)] });
    store.start();
    await vi.advanceTimersByTimeAsync(6_000);
    await settle();
    expect(requests).toHaveLength(4);
    expect(store.error).toBe(
      "Some screens couldn't be read after 3 attempts. You can review the files already read or collect again.",
    );
    expect(store.preview.files.map((f) => f.path)).toEqual(['b.py']);
    store.endCall();
  });

  it('with a target, pages of other files are dropped', async () => {
    const both = JSON.stringify([
      { path: 'src/a.py', firstLine: 1, lines: ['a'] },
      { path: 'b.py', firstLine: 1, lines: ['b'] },
    ]);
    const { store } = collector({ replies: [both] });
    store.start('./src/a.py');
    await vi.advanceTimersByTimeAsync(2_000);
    await settle();
    expect(store.preview.files.map((f) => f.path)).toEqual(['src/a.py']);
    store.endCall();
  });

  it('the end of a call drops a late reply and keeps what was added; reset forgets it', async () => {
    let release = () => undefined as void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { store } = collector({ gate, replies: [reply('late.py', 1)] });
    store.approved = mergePages([page('k.py', 1, ['k'])]);
    store.start();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(store.reading).toBe(true);
    store.endCall();
    release();
    await settle();
    expect([store.phase, store.preview.files, store.reading, store.approved.files.length]).toEqual([
      'idle',
      [],
      false,
      1,
    ]);
    store.reset();
    expect(store.approved.files).toEqual([]);
  });
});
