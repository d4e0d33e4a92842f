/*
 * Builds the scripts that are put into pages. In the bridge script each call stores its promise's
 * resolve and reject under a fresh id and posts a message; a reply looks the id up, removes it and
 * settles the promise, so a second reply with the same id is ignored. Calls and channels draw ids
 * from one counter. Event handlers are kept in sets by event name, and an exception in one is
 * logged without stopping the others. The script returns if the bridge exists, which keeps a
 * second run from failing on the locked window properties.
 */
#include "platform/bridge_script.h"

#include "text/json.h"

namespace norvu {
namespace {

// Calls carry an id; native code answers by calling __NORVU__ internals with one JSON message:
// {reply, ok, value|error}, {event, payload} or {channel, message}; a call made with `invokeText` is answered,
// when it succeeds, with its value's JSON text alone (__NORVU_DELIVER_TEXT__).
constexpr std::string_view kScript = R"JS((() => {
  if (window.__NORVU__) return;
  const post = (message) => window.webkit.messageHandlers.norvu.postMessage(JSON.stringify(message));
  const pending = new Map();
  const channels = new Map();
  const listeners = new Map();
  let nextId = 1;
  const call = (cmd, args, text) => {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        const message = { kind: 'invoke', id, cmd: String(cmd), args: args === undefined ? {} : args };
        if (text) message.text = true;
        post(message);
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  };
  const bridge = {
    label: __LABEL__,
    invoke(cmd, args) {
      return call(cmd, args, false);
    },
    invokeText(cmd, args) {
      return call(cmd, args, true);
    },
    channel(onMessage) {
      const id = nextId++;
      channels.set(id, onMessage);
      return { __channel: id };
    },
    closeChannel(channel) {
      if (channel && typeof channel.__channel === 'number') channels.delete(channel.__channel);
    },
    // Native code learns of an event's first listener and of its last one leaving, so that it can
    // keep what a page must not miss (deep links) until someone listens.
    listen(event, handler) {
      const set = listeners.get(event) || new Set();
      listeners.set(event, set);
      const first = set.size === 0;
      set.add(handler);
      if (first) bridge.invoke('plugin:event|listen', { event: String(event) }).catch(() => {});
      return () => {
        if (set.delete(handler) && set.size === 0)
          bridge.invoke('plugin:event|unlisten', { event: String(event) }).catch(() => {});
      };
    },
  };
  const deliver = (message) => {
    if ('reply' in message) {
      const call = pending.get(message.reply);
      if (!call) return;
      pending.delete(message.reply);
      if (message.ok) call.resolve(message.value); else call.reject(message.error);
    } else if ('event' in message) {
      for (const handler of Array.from(listeners.get(message.event) || [])) {
        try { handler(message.payload); } catch (error) { console.error(error); }
      }
    } else if ('channel' in message) {
      const handler = channels.get(message.channel);
      if (handler) {
        try { handler(message.message); } catch (error) { console.error(error); }
      }
    }
  };
  const deliverText = (id, text) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    call.resolve(String(text));
  };
  Object.defineProperty(window, '__NORVU__', { value: Object.freeze(bridge), configurable: false, writable: false });
  Object.defineProperty(window, '__NORVU_DELIVER__', { value: deliver, configurable: false, writable: false });
  Object.defineProperty(window, '__NORVU_DELIVER_TEXT__', { value: deliverText, configurable: false, writable: false });
})();)JS";

// Tells once the page has painted its first content and said that its own start is over (the event
// "norvu:started"), or a few seconds after that paint when it does not say so.
constexpr std::string_view kMainStartedScript = R"JS((() => {
  let painted = false;
  let started = false;
  let told = false;
  const tell = () => {
    if (told) return;
    told = true;
    window.webkit.messageHandlers.norvuStarted.postMessage('');
  };
  addEventListener('norvu:started', () => {
    started = true;
    if (painted) tell();
  }, { once: true });
  const onPaint = () => {
    painted = true;
    if (started) tell();
    setTimeout(tell, 8000);
  };
  try {
    const observer = new PerformanceObserver((list) => {
      if (!list.getEntries().some((entry) => entry.name === 'first-contentful-paint')) return;
      observer.disconnect();
      onPaint();
    });
    observer.observe({ type: 'paint', buffered: true });
  } catch (error) {
    addEventListener('load', onPaint, { once: true });
  }
})();)JS";

}  // namespace

// The paint and the page's own event may come in either order: each sets its flag and tells only
// if the other has come. The 8000 ms timer starts at the paint, and `told` keeps it from posting a
// second time. Buffered observation also reports a paint that came before the observer; where
// setting up the observer throws, the load event stands in for the paint.
std::string_view main_started_script() { return kMainStartedScript; }

// A plain assignment, so running it again on a later load does no harm.
std::string_view page_restarted_script() { return "window.__NORVU_RESTARTED__ = true;"; }

std::string bridge_script(std::string_view window_label) {
  std::string script(kScript);
  // Dumping the label as JSON adds the quotes and escapes that make it a valid JavaScript string
  // literal, whatever quotes or backslashes it contains.
  const std::string label = Json(std::string(window_label)).dump();
  // The 9 is the length of "__LABEL__" and must change with it. The placeholder has to stay in the
  // script: without it find returns npos and replace throws std::out_of_range.
  script.replace(script.find("__LABEL__"), 9, label);
  return script;
}

}  // namespace norvu
