import { describe, expect, it } from 'vitest';
import { TranscriptModel, foldTranscriptEvent } from '../../text/transcriptModel';
import { PanelLineCopies, SentLines } from './panelSnapshot';
import { initialPanelState, readPanelSnapshot, type PanelSnapshot } from './panelState';

describe("the snapshot's lines", () => {
  it('keep the copies of lines the transcript did not change, and copy the changed one afresh', () => {
    const transcript = new TranscriptModel();
    foldTranscriptEvent(transcript, { speaker: 'them', kind: 'final', text: 'How does the pilot work?' }, 1_000);
    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'final', text: 'Two weeks on your data.' }, 2_000);
    const copies = new PanelLineCopies();
    const before = copies.of(transcript.lines);
    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'volatile', text: 'and then' }, 2_500);
    const after = copies.of(transcript.lines);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[1]).toEqual({ ...before[1], volatileText: 'and then' });
  });
});

describe('snapshots on their way to the panel', () => {
  const say = (transcript: TranscriptModel, speaker: 'you' | 'them', text: string, at: number) =>
    foldTranscriptEvent(transcript, { speaker, kind: 'final', text }, at);

  it('carry only the lines from the first changed one, and the panel joins them to the ones it holds', () => {
    const transcript = new TranscriptModel();
    const copies = new PanelLineCopies();
    const sent = new SentLines();
    const main = (): PanelSnapshot => ({ ...initialPanelState, lines: copies.of(transcript.lines) });
    // Over the channel: JSON only.
    const travel = (snapshot: PanelSnapshot) => JSON.parse(JSON.stringify(sent.next(snapshot, transcript))) as unknown;
    let panel = initialPanelState;
    const receive = (payload: unknown) => {
      const read = readPanelSnapshot(payload, panel);
      if (read === undefined || read === 'resend') return read;
      panel = read;
      return 'shown';
    };

    for (let n = 0; n < 50; n++) say(transcript, n % 2 ? 'you' : 'them', `line ${n}`, n * 10_000);
    expect(receive(travel(main()))).toBe('shown');
    expect(panel.lines).toEqual(main().lines);

    foldTranscriptEvent(transcript, { speaker: 'you', kind: 'volatile', text: 'and then' }, 491_000);
    const tail = travel(main()) as { lines: unknown[]; linesFrom: number };
    expect([tail.lines.length, tail.linesFrom]).toEqual([1, 49]);
    expect(receive(tail)).toBe('shown');
    say(transcript, 'them', 'a new turn', 600_000);
    expect(receive(travel(main()))).toBe('shown');
    expect(panel.lines).toEqual(main().lines);

    // A panel that starts over (a reload) holds nothing: the tail does not join, it asks again, and
    // its hello makes the next snapshot whole.
    panel = initialPanelState;
    say(transcript, 'them', 'more of it', 601_000);
    expect(receive(travel(main()))).toBe('resend');
    sent.forget();
    expect(receive(travel(main()))).toBe('shown');
    expect(panel.lines).toEqual(main().lines);
  });
});
