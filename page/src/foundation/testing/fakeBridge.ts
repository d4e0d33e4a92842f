import type { ChannelHandle, NorvuBridge } from '../bridge';

export interface InvokeCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

type Responder = (args: Record<string, unknown> | undefined) => unknown;

/** An answer in a command's own text form, which the shell hands a page asking for text as it stands. */
export class TextAnswer {
  constructor(readonly text: string) {}
}

/**
 * A stand-in for the shell's bridge in unit tests: commands answer through
 * responders (a value, a rejection, or a promise the test settles), events and
 * channels are pushed by the test.
 */
export class FakeBridge implements NorvuBridge {
  label = 'main';
  readonly calls: InvokeCall[] = [];
  private readonly responders = new Map<string, Responder>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private nextChannel = 1;
  readonly closed: number[] = [];

  respond(cmd: string, responder: Responder): this {
    this.responders.set(cmd, responder);
    return this;
  }

  invoke = (cmd: string, args?: object): Promise<unknown> => {
    const record = args as Record<string, unknown> | undefined;
    this.calls.push({ cmd, args: record });
    const responder = this.responders.get(cmd);
    if (!responder) return Promise.resolve(null);
    try {
      return Promise.resolve(responder(record));
    } catch (reason) {
      return Promise.reject(reason);
    }
  };

  /**
   * The responder's value as the shell answers such a call: its JSON text, or a command's own text form as
   * it stands (a `TextAnswer`).
   */
  invokeText = async (cmd: string, args?: object): Promise<string> => {
    const answer = await this.invoke(cmd, args);
    return answer instanceof TextAnswer ? answer.text : JSON.stringify(answer);
  };

  channel = (onMessage: (message: unknown) => void): ChannelHandle => {
    const id = this.nextChannel++;
    this.channels.set(id, onMessage);
    return { __channel: id };
  };

  closeChannel = (channel: ChannelHandle): void => {
    this.closed.push(channel.__channel);
    this.channels.delete(channel.__channel);
  };

  listen = (event: string, handler: (payload: unknown) => void): (() => void) => {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    return () => set.delete(handler);
  };

  /** Sends a message on a channel the page opened. */
  send(channel: ChannelHandle, message: unknown): void {
    this.channels.get(channel.__channel)?.(message);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  callsOf(cmd: string): InvokeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }
}

/** A promise the test settles by hand, to order racing steps. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
