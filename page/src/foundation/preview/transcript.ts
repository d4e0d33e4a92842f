import type { EventBus } from './events';
import { sleep } from './fakeReply';
import type { Speaker } from '../records';

export interface ScriptLine {
  delay: number;
  speaker: Speaker;
  text: string;
}

const line3 = 'We looked at two other tools last quarter. Neither of them fit how our team actually works.';
// What the microphone hears of the call audio: the end of line 3 again, which
// the live-call controller is expected to drop as an echo.
const echoOfLine3 = line3.replace(/\.$/, '').split(' ').slice(-7).join(' ').toLowerCase();

export const previewScript: ScriptLine[] = [
  { delay: 1200, speaker: 'them', text: 'Thanks for making time today, it is good to finally connect.' },
  { delay: 2500, speaker: 'you', text: 'Happy to be here, I read through your notes before the call.' },
  { delay: 2500, speaker: 'them', text: line3 },
  { delay: 400, speaker: 'you', text: echoOfLine3 },
  { delay: 2500, speaker: 'them', text: 'We need something that works with our own data. How does the pilot work?' },
  { delay: 6000, speaker: 'you', text: 'The pilot runs for two weeks on your own data, and we set it up together.' },
  { delay: 3000, speaker: 'them', text: 'Who on our side would need to be involved in the setup?' },
  { delay: 6000, speaker: 'you', text: 'Usually one admin and the two or three people who will use it most.' },
  { delay: 3000, speaker: 'them', text: 'And what would this cost for a team of about forty people?' },
  { delay: 5000, speaker: 'you', text: 'Good question, understood.' },
  { delay: 3000, speaker: 'them', text: 'We would want to start before the end of the month if possible.' },
  { delay: 4000, speaker: 'you', text: 'Sounds good.' },
  { delay: 3000, speaker: 'them', text: 'Great, send over the details and we will review them this week.' },
];

interface CancelFlag {
  cancelled: boolean;
}

/** Plays the sample call as transcript and capture-status events, until cancelled. */
export class PreviewTranscript {
  private latest: CancelFlag | undefined;

  constructor(
    private readonly bus: EventBus,
    private readonly script: ScriptLine[] = previewScript,
  ) {}

  start(): void {
    const flag: CancelFlag = { cancelled: false };
    this.latest = flag;
    void this.play(flag);
  }

  stop(): void {
    if (this.latest) this.latest.cancelled = true;
    this.bus.emit('capture-status', { kind: 'stopped' });
  }

  private async play(flag: CancelFlag): Promise<void> {
    this.bus.emit('capture-status', { kind: 'connected', speaker: 'you' });
    this.bus.emit('capture-status', { kind: 'connected', speaker: 'them' });
    for (const line of this.script) {
      await sleep(line.delay);
      if (flag.cancelled) return;
      if (line.speaker === 'them') this.bus.emit('capture-status', { kind: 'audible', speaker: 'them' });
      const lineWords = line.text.split(' ');
      for (let n = 2; n < lineWords.length; n += 2) {
        this.bus.emit('transcript', { speaker: line.speaker, kind: 'volatile', text: lineWords.slice(0, n).join(' ') });
        await sleep(140);
        if (flag.cancelled) return;
      }
      this.bus.emit('transcript', { speaker: line.speaker, kind: 'final', text: line.text });
    }
  }
}
