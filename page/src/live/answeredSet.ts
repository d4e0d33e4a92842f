import { sameQuestion } from '../text/topicMatching';

/** How long an answered question is not answered again on its own. */
export const ANSWERED_WINDOW_MS = 90_000;

interface Answered {
  id: number;
  text: string;
  time: number;
}

/** The questions and remarks answered lately, so the same question is not answered twice. */
export class AnsweredSet {
  private entries: Answered[] = [];
  private nextId = 1;

  constructor(private readonly now: () => number = Date.now) {}

  begin(text: string): number {
    const time = this.now();
    this.entries = this.entries.filter((entry) => time - entry.time <= ANSWERED_WINDOW_MS);
    const id = this.nextId++;
    this.entries.push({ id, text, time });
    return id;
  }

  discard(id: number): void {
    this.entries = this.entries.filter((entry) => entry.id !== id);
  }

  contains(text: string): boolean {
    const time = this.now();
    return this.entries.some((entry) => time - entry.time < ANSWERED_WINDOW_MS && sameQuestion(entry.text, text));
  }
}
