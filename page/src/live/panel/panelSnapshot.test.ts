import { describe, expect, it } from 'vitest';
import { TranscriptModel, foldTranscriptEvent } from '../../text/transcriptModel';
import { panelLine, SentLines } from './panelSnapshot';
import { initialPanelState, readPanelSnapshot, type PanelSnapshot } from './panelState';

describe("the snapshot's lines", () => {
  it('copy only the lines from the first one the transcript changed', () => {
    const transcript = new TranscriptModel();
    foldTranscriptEvent(transcript, { speaker: 'them', kind: 'final', text: 'How does the pilot work?' }, 1_000);
    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'final', text: 'Two weeks on your data.' }, 2_000);
    const sent = new SentLines();
    const before = sent.next(transcript.lines, transcript);
    expect([before.lines.length, before.linesFrom, before.lineCount]).toEqual([2, 0, 2]);
    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'volatile', text: 'and then' }, 2_500);
    const after = sent.next(transcript.lines, transcript);
    expect([after.linesFrom, after.lineCount]).toEqual([1, 2]);
    expect(after.lines).toEqual([{ ...before.lines[1], volatileText: 'and then' }]);
    expect(sent.next(transcript.lines, transcript)).toEqual({ lines: [], linesFrom: 2, lineCount: 2 });
  });
});

describe('snapshots on their way to the panel', () => {
  const say = (transcript: TranscriptModel, speaker: 'you' | 'them', text: string, at: number) =>
    foldTranscriptEvent(transcript, { speaker, kind: 'final', text }, at);

  it('carry only the lines from the first changed one, and the panel joins them to the ones it holds', () => {
    const transcript = new TranscriptModel();
    const sent = new SentLines();
    // The whole lines, as the main page holds them.
    const main = (): PanelSnapshot => ({ ...initialPanelState, lines: transcript.lines.map(panelLine) });
    // Over the channel: JSON only.
    const travel = () =>
      JSON.parse(JSON.stringify({ ...initialPanelState, ...sent.next(transcript.lines, transcript) })) as unknown;
    let panel = initialPanelState;
    const receive = (payload: unknown) => {
      const read = readPanelSnapshot(payload, panel);
      if (read === undefined || read === 'resend') return read;
      panel = read;
      return 'shown';
    };

    for (let n = 0; n < 50; n++) say(transcript, n % 2 ? 'you' : 'them', `line ${n}`, n * 10_000);
    expect(receive(travel())).toBe('shown');
    expect(panel.lines).toEqual(main().lines);

    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'volatile', text: 'and then' }, 491_000);
    const tail = travel() as { lines: unknown[]; linesFrom: number };
    expect([tail.lines.length, tail.linesFrom]).toEqual([1, 49]);
    expect(receive(tail)).toBe('shown');
    say(transcript, 'them', 'a new turn', 600_000);
    expect(receive(travel())).toBe('shown');
    expect(panel.lines).toEqual(main().lines);

    // A panel that starts over (a reload) holds nothing: the tail does not join, it asks again, and
    // its hello makes the next snapshot whole.
    panel = initialPanelState;
    say(transcript, 'them', 'more of it', 601_000);
    expect(receive(travel())).toBe('resend');
    sent.forget();
    expect(receive(travel())).toBe('shown');
    expect(panel.lines).toEqual(main().lines);
  });
});
