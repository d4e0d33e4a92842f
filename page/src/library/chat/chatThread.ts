// One conversation with the language model about the user's calls: the messages in order and the
// answer being streamed. The calls chat, folder chats and meeting chats all run on it.
import { errorText } from '../../foundation/errorText';
import { ObservableStore } from '../../foundation/store';
import type { AiClient } from '../../model/aiClient';
import { parseCitations } from './chatCitations';
import type { SearchCoverage } from '../search';
import type { HistoryMessage } from './chatPrompts';

export const ANSWER_TOKENS = 2_048;
export const CHAT_SIGNED_OUT = 'Sign in to norvu to chat with your calls.';
export const STOPPED = 'Stopped.';

export interface ChatMessage {
  /** "m" and a counter shared by every chat of the page. */
  readonly id: string;
  readonly role: 'user' | 'assistant';
  readonly text: string;
  /** The cited call ids, distinct, in order of first appearance. */
  readonly citations: readonly string[];
  /** True while the answer arrives. */
  readonly streaming: boolean;
  /** An error message: the whole message is the failure's text. */
  readonly error: boolean;
  /** An answer cut off by a failure keeps its text; this says why it stopped. */
  readonly failure?: string;
  /** Set when the answer drew on only some of the calls (the others not read or indexed yet). */
  readonly searched?: SearchCoverage;
}

export interface ChatPrompt {
  system: string;
  user: string;
  /** Set when the prompt's excerpts come from only some of the calls. */
  searched?: SearchCoverage;
}

/** A model client for the signed-in user with this answer length; nothing while signed out. */
export type ChatClientMaker = (options: { maxOutputTokens: number }) => Pick<AiClient, 'stream'> | undefined;

/** Message ids, counted across every chat of the page. */
export class MessageIds {
  private next = 0;
  take(): string {
    return `m${this.next++}`;
  }
}

export const chatMessageIds = new MessageIds();

export interface ChatThreadDeps {
  makeClient: ChatClientMaker;
  ids?: MessageIds;
}

export class ChatThread extends ObservableStore {
  messages: readonly ChatMessage[] = [];
  /** The cancel signal of the answer being streamed. */
  controller: AbortController | undefined;
  private readonly ids: MessageIds;

  constructor(protected readonly deps: ChatThreadDeps) {
    super();
    this.ids = deps.ids ?? chatMessageIds;
  }

  get streaming(): boolean {
    return this.messages[this.messages.length - 1]?.streaming ?? false;
  }

  /** The conversation so far for the next prompt: error messages never count. */
  history(): HistoryMessage[] {
    return this.messages.filter((message) => !message.error).map(({ role, text }) => ({ role, text }));
  }

  protected appendUser(text: string): void {
    this.append({ role: 'user', text, citations: [], streaming: false, error: false });
  }

  /** Answers one turn: the prompt is built once the answer's place is in the list. */
  async run(build: () => ChatPrompt | Promise<ChatPrompt>, maxOutputTokens = ANSWER_TOKENS): Promise<void> {
    const client = this.deps.makeClient({ maxOutputTokens });
    if (!client) {
      this.append({ role: 'assistant', text: CHAT_SIGNED_OUT, citations: [], streaming: false, error: true });
      return;
    }
    const id = this.append({ role: 'assistant', text: '', citations: [], streaming: true, error: false });
    const controller = new AbortController();
    this.controller = controller;
    let text = '';
    try {
      // A prompt that reads calls first is awaited; one at hand is asked for at once.
      const built = build();
      const { system, user, searched } = built instanceof Promise ? await built : built;
      if (controller.signal.aborted) return;
      if (searched) this.edit(id, { searched });
      for await (const piece of client.stream(system, user, controller.signal)) {
        if (controller.signal.aborted) break;
        text += piece;
        this.edit(id, { text });
      }
    } catch (failure) {
      if (!controller.signal.aborted) {
        // A cut answer keeps what came and says why it ends there, so it is never read as whole.
        if (text === '') this.edit(id, { text: errorText(failure), error: true });
        else this.edit(id, { failure: errorText(failure) });
      }
    } finally {
      if (this.controller === controller) this.controller = undefined;
      this.finish(id);
    }
  }

  /** Cancels the answer being streamed; it keeps what arrived, or reads "Stopped.". */
  stop(): void {
    this.controller?.abort();
    this.controller = undefined;
    const last = this.messages[this.messages.length - 1];
    if (last?.streaming) this.finish(last.id);
  }

  clear(): void {
    this.stop();
    this.messages = [];
    this.changed();
  }

  private append(fields: Omit<ChatMessage, 'id'>): string {
    const id = this.ids.take();
    this.messages = [...this.messages, { id, ...fields }];
    this.changed();
    return id;
  }

  private edit(id: string, fields: Partial<Omit<ChatMessage, 'id'>>): void {
    const at = this.messages.findIndex((message) => message.id === id);
    const message = this.messages[at];
    if (!message?.streaming) return;
    const next = [...this.messages];
    next[at] = { ...message, ...fields };
    this.messages = next;
    this.changed();
  }

  private finish(id: string): void {
    const message = this.messages.find((m) => m.id === id);
    if (!message?.streaming) return;
    const text = message.text === '' && !message.error ? STOPPED : message.text;
    this.edit(id, { text, streaming: false, citations: message.error ? [] : parseCitations(text) });
  }
}
