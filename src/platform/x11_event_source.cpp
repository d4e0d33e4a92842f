/*
 * Plugs the socket of an XCB connection into GLib's default main context as a custom source.
 * Before the loop sleeps prepare looks for events, check looks again after the poll, and dispatch
 * reads what is left and hands it all to the handler as one batch. The pending vector carries
 * events between these steps in the order they arrived.
 */
#include "platform/x11_event_source.h"

#include <glib.h>

namespace norvu {

struct XcbEventSource::Source {
  // GLib allocates this struct by size and casts its pointer, so the GSource comes first. No
  // constructor runs on that memory, hence the C++ objects are held by pointer and deleted in
  // finalize.
  GSource base;
  xcb_connection_t* connection;
  gpointer fd_tag;
  Handler* handler;
  std::vector<XcbOwned<xcb_generic_event_t>>* pending;
};

namespace {

using Source = XcbEventSource::Source;

void take_queued(Source* s) {
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(s->connection)) s->pending->emplace_back(event);
}

gboolean prepare(GSource* base, gint* timeout) {
  auto* s = reinterpret_cast<Source*>(base);
  *timeout = -1;
  // Waiting for a reply can pull events off the socket into XCB's queue, where a poll on the
  // socket would not notice them.
  take_queued(s);
  return !s->pending->empty();
}

gboolean check(GSource* base) {
  auto* s = reinterpret_cast<Source*>(base);
  take_queued(s);
  return !s->pending->empty() || (g_source_query_unix_fd(base, s->fd_tag) & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0;
}

gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
  auto* s = reinterpret_cast<Source*>(base);
  while (xcb_generic_event_t* event = xcb_poll_for_event(s->connection)) s->pending->emplace_back(event);
  if (xcb_connection_has_error(s->connection)) return G_SOURCE_REMOVE;  // the server is gone; nothing more comes
  if (!s->pending->empty()) {
    std::vector<XcbOwned<xcb_generic_event_t>> batch;
    batch.swap(*s->pending);
    (*s->handler)(batch);
  }
  return G_SOURCE_CONTINUE;
}

void finalize(GSource* base) {
  auto* s = reinterpret_cast<Source*>(base);
  delete s->handler;
  delete s->pending;
}

GSourceFuncs kFuncs = {prepare, check, dispatch, finalize, nullptr, nullptr};

}  // namespace

XcbEventSource::XcbEventSource(xcb_connection_t* connection, Handler handler) {
  GSource* base = g_source_new(&kFuncs, sizeof(Source));
  source_ = reinterpret_cast<Source*>(base);
  source_->connection = connection;
  source_->handler = new Handler(std::move(handler));
  source_->pending = new std::vector<XcbOwned<xcb_generic_event_t>>();
  source_->fd_tag = g_source_add_unix_fd(base, xcb_get_file_descriptor(connection),
                                         static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_attach(base, nullptr);
}

XcbEventSource::~XcbEventSource() {
  GSource* base = reinterpret_cast<GSource*>(source_);
  // Destroying detaches the source from the context, which ends dispatching; the unref then drops
  // the reference that g_source_new gave.
  g_source_destroy(base);
  g_source_unref(base);
}

void XcbEventSource::wake() const { g_main_context_wakeup(nullptr); }

}  // namespace norvu
