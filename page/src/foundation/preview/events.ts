type Handler = (payload: unknown) => void;

/** The preview's stand-in for native events and for events between windows. */
export class EventBus {
  private readonly handlers = new Map<string, Set<Handler>>();

  subscribe(name: string, handler: Handler): () => void {
    let set = this.handlers.get(name);
    if (!set) {
      set = new Set();
      this.handlers.set(name, set);
    }
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  }

  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(name) ?? [])]) handler(payload);
  }
}

// Channels between windows live under their own prefix so that a channel and a
// native event of the same name never meet.
export function channelEvent(channel: string): string {
  return `bc:${channel}`;
}

export const previewEvents = new EventBus();

interface ChannelMessage {
  channel: string;
  payload: unknown;
}

function isChannelMessage(value: unknown): value is ChannelMessage {
  return typeof value === 'object' && value !== null && typeof (value as { channel?: unknown }).channel === 'string';
}

/** Carries broadcasts between preview tabs of the same origin. */
export function openPreviewChannel(bus: EventBus): BroadcastChannel | undefined {
  if (typeof BroadcastChannel === 'undefined') return undefined;
  const channel = new BroadcastChannel('norvu-preview');
  channel.onmessage = (event: MessageEvent<unknown>) => {
    if (isChannelMessage(event.data)) bus.emit(channelEvent(event.data.channel), event.data.payload);
  };
  return channel;
}
