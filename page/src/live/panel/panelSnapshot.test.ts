import { describe, expect, it } from 'vitest';
import { TranscriptModel, foldTranscriptEvent } from '../../text/transcriptModel';
import { PanelLineCopies } from './panelSnapshot';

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
