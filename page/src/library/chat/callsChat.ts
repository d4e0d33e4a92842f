// The calls chat ("Ask your calls" and the home page's ask bar) and, limited to one folder's calls
// and without the calendar, the folder chat.
import { localTimeZone } from '../../foundation/dates';
import type { CalendarEvent, CallHead, CallRecord } from '../record';
import { CallSearchIndex } from '../search';
import { callsChatContext, withHistory } from './chatPrompts';
import { ChatThread, type ChatThreadDeps } from './chatThread';
import { prepPrompt, prepTarget, relatedCalls } from './meetingPrep';

export interface CallsChatDeps extends ChatThreadDeps {
  calls: () => readonly CallHead[];
  /** The given calls whole, in their order. */
  records: (heads: readonly CallHead[]) => Promise<CallRecord[]>;
  /** The search index the page's chats share; a chat of its own makes one over `records`. */
  index?: CallSearchIndex;
  events: () => readonly CalendarEvent[];
  /** While the calls are first read: how many are listed, and how many there are. */
  readSoFar?: () => { listed: number; total: number } | undefined;
  now?: () => Date;
  zone?: string;
}

export class CallsChat extends ChatThread {
  constructor(
    protected override readonly deps: CallsChatDeps,
    /** Set for a folder chat: only this folder's calls, and no calendar. */
    readonly folderID?: string,
  ) {
    super(deps);
    this.index = deps.index ?? new CallSearchIndex({ records: (heads) => deps.records(heads) });
  }

  private readonly index: CallSearchIndex;

  async send(text: string): Promise<void> {
    const question = text.trim();
    if (question === '') return;
    this.stop();
    const history = this.history();
    const earlierQuestion = history.filter((message) => message.role === 'user').at(-1)?.text;
    this.appendUser(question);

    const now = this.deps.now?.() ?? new Date();
    const zone = this.deps.zone ?? localTimeZone();
    const folder = this.folderID;
    const calls =
      folder === undefined ? this.deps.calls() : this.deps.calls().filter((c) => c.folders?.includes(folder));
    const events = folder === undefined ? this.deps.events() : [];

    const event = prepTarget(question, events, now, zone);
    if (event) {
      await this.run(async () => {
        const related = await this.deps.records(relatedCalls(event, calls));
        const prompt = prepPrompt(event, related, now, zone, question);
        return { system: prompt.system, user: withHistory(prompt.user, history) };
      });
      return;
    }

    const reading = this.deps.readSoFar?.();
    const unlisted = reading ? reading.total - reading.listed : 0;
    await this.run(async () => {
      let found = await this.index.answer(calls, question, { now, unlisted });
      if (found.results.length === 0 && earlierQuestion !== undefined) {
        found = await this.index.answer(calls, `${earlierQuestion} ${question}`, { now, unlisted });
      }
      const excerpts = found.results.map((result) => result.chunk);
      const { coverage } = found;
      const searched = coverage.searched < coverage.total ? coverage : undefined;
      return {
        system: callsChatContext({ calls, events, excerpts, now, zone, searched }),
        user: withHistory(question, history),
        searched,
      };
    });
  }
}
