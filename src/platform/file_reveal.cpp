/*
 * Asks the desktop's file manager to show a path, or opens the parent folder. Blocking bus queries
 * choose the route, but the request itself is asynchronous: success is returned once it is on its
 * way, and a refusal arrives later in on_shown, which then tries the folder. GLib results sit in
 * smart pointers, so early returns free them too.
 */
#include "platform/file_reveal.h"

#include <gio/gio.h>

#include <memory>

#include "platform/user_launch.h"

namespace norvu {

namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
// Bounds each query separately: two in a row can hold the caller for about 4 s (2 × 2000 ms).
constexpr int kBusQueryTimeoutMs = 2000;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using UniqueError = std::unique_ptr<GError, GErrorFree>;
using UniqueText = std::unique_ptr<char, GFree>;
using UniqueVariant = std::unique_ptr<GVariant, GVariantUnref>;

// A null result comes with `error` set, so callers may read its message right after the check.
// GLib refuses a relative path here.
UniqueText file_uri(const std::filesystem::path& path, UniqueError& error) {
  GError* raw = nullptr;
  UniqueText uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  error.reset(raw);
  return uri;
}

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  UniqueError error;
  UniqueText uri = file_uri(folder, error);
  if (!uri) return std::unexpected(std::string(error->message));
  return open_with_user_environment(uri.get());
}

// Null stands for a failed, timed-out or wrongly typed reply; the cause is dropped. A floating
// `args` is consumed by the call.
UniqueVariant ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
  return UniqueVariant(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, args,
                                                   G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                   kBusQueryTimeoutMs, nullptr, nullptr));
}

// Running now, or started by the bus on the first call.
bool file_manager_available(GDBusConnection* bus) {
  if (auto owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kFileManager), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  auto names = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!names) return false;
  UniqueVariant list(g_variant_get_child_value(names.get(), 0));
  gsize count = 0;
  // Only the array is allocated: its strings belong to `list`, which must outlive it, hence the
  // plain g_free.
  std::unique_ptr<const gchar*, GFree> strv(g_variant_get_strv(list.get(), &count));
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(strv.get()[i], kFileManager) == 0) return true;
  }
  return false;
}

struct PendingReveal {
  std::filesystem::path parent;
};

// Takes back the PendingReveal allocated with the call, so it is freed on either outcome.
void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
  GError* raw = nullptr;
  UniqueVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  UniqueError error(raw);
  // The file manager refused or vanished: the parent folder is the next best thing; nobody waits for it.
  if (!reply) (void)open_folder(pending->parent);
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path) {
  std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus && file_manager_available(bus.get())) {
    UniqueError error;
    UniqueText uri = file_uri(path, error);
    if (!uri) return std::unexpected(std::string(error->message));
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.get());
    // The tuple consumes the builder, and the call consumes the tuple. "(ass)" reads as an array
    // of strings, then one string. The pending call keeps its own reference to the connection, so
    // `bus` may go on return.
    g_dbus_connection_call(bus.get(), kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems",
                           g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_shown, new PendingReveal{path.parent_path()});
    return {};
  }
  return open_folder(path.parent_path());
}

}  // namespace norvu
