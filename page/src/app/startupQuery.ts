import type { AppContext } from './context';

type QueryContext = Pick<AppContext, 'live' | 'library' | 'calendar' | 'navigation'>;

function nextEvent(context: QueryContext, now: Date) {
  return context.calendar.events
    .filter((event) => event.end.getTime() > now.getTime())
    .reduce<(typeof context.calendar.events)[number] | undefined>(
      (best, event) => (best === undefined || event.start < best.start ? event : best),
      undefined,
    );
}

/** The main window's start-up query parameters, applied after start-up without history entries. */
export function applyStartupQuery(search: string, context: QueryContext): void {
  const params = new URLSearchParams(search);
  const { navigation } = context;
  const sample = params.get('sample');
  if (sample === 'suggestion' || sample === 'thinking') context.live.loadSample(sample);
  const page = params.get('page');
  if (page === null) return;
  if (page.startsWith('call:')) {
    const n = Number(page.slice('call:'.length));
    const calls = context.library.calls.filter((call) => context.library.call(call.id));
    const call = calls[Number.isInteger(n) && n >= 0 ? n : 0];
    if (call) navigation.replace({ kind: 'meeting', meeting: { kind: 'call', id: call.id } });
  } else if (page === 'event') {
    const openNext = () => {
      const event = nextEvent(context, new Date());
      if (event) navigation.replace({ kind: 'meeting', meeting: { kind: 'event', event } });
    };
    openNext();
    context.calendar.subscribe(openNext);
  } else if (page === 'chat' || page === 'settings' || page === 'actionItems' || page === 'knowledge') {
    navigation.replace({ kind: page });
  }
}
