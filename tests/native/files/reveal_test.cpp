/*
 * Checks that reveal_path asks the desktop's file manager over D-Bus to show an item. A small
 * server takes the file manager's bus name and object path, and its ShowItems handler collects the
 * URIs it is sent. Both the name callback and the handler run from the default main context, so
 * the test has to keep turning that context while it waits.
 */
#include <gio/gio.h>

#include <chrono>

#include "files/data_folder.h"

namespace norvu::testing {
namespace {

using RevealPath = DataFolderTest;

// A stand-in file manager on the private session bus that records what it was asked to show.
struct FakeFileManager {
  std::vector<std::string> shown;
  bool owned = false;
  guint owner = 0;
  guint object = 0;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      // "as" allocates an iterator that has to be freed below; "&s" only borrows text owned by
      // parameters, which is why each URI is copied into shown.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // A null value answers with an empty result. Without an answer the caller would wait for its
    // time-out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  bool start() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                               this, nullptr, nullptr);
    owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeFileManager*>(data)->owned = true; },
        nullptr, this, nullptr);
    // False if the name isn't acquired within the ten seconds, for instance because another
    // program holds it.
    return spin_until([&] { return owned; });
  }

  // Undoes start in reverse. A zero or null member means that step was never reached, so a start
  // that failed halfway is cleaned up too. The callbacks hold a pointer to this object and must be
  // gone before it is.
  ~FakeFileManager() {
    if (owner) g_bus_unown_name(owner);
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
  }

  template <class Done>
  static bool spin_until(Done done) {
    // The turns below don't block (FALSE), so the deadline is still checked when no event arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
};

TEST_F(RevealPath, AsksTheFileManagerToShowTheItem) {
  if (!::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (scripts/services/with-services)";
  FakeFileManager manager;
  ASSERT_TRUE(manager.start());
  put("calls/a b/call.json", "{}");

  EXPECT_EQ(value("reveal_path", {{"path", "calls/a b/call.json"}}), nullptr);
  ASSERT_TRUE(FakeFileManager::spin_until([&] { return !manager.shown.empty(); }));
  // The space in the folder name has to arrive as %20, because ShowItems takes URIs and not plain
  // paths.
  EXPECT_EQ(manager.shown, std::vector<std::string>{"file://" + (data / "calls/a%20b/call.json").string()});

  EXPECT_EQ(failure("reveal_path", {{"path", "../x"}}), "path not allowed: ../x");
}

}  // namespace
}  // namespace norvu::testing
