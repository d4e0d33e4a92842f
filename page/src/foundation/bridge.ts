// The desktop shell installs this object at document start in every window;
// it is the only way the page reaches native code.
export interface ChannelHandle {
  __channel: number;
}

export interface NorvuBridge {
  label: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
  /** As `invoke`, the answer as its JSON text: the page parses it when it chooses, not as it arrives. */
  invokeText(cmd: string, args?: object): Promise<string>;
  channel(onMessage: (message: unknown) => void): ChannelHandle;
  closeChannel(channel: ChannelHandle): void;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __NORVU__?: NorvuBridge;
    /** Set by the program in every load of a page after its web process ended. */
    __NORVU_RESTARTED__?: boolean;
  }
}

export function shellBridge(): NorvuBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__NORVU__;
}

export const inShell: boolean = shellBridge() !== undefined;
