#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace norvu {

namespace {

const SecretSchema* schema() {
  // Matched by attributes only, so that an item written by another tool with the same two attributes
  // (secret-tool, for one) is the same credential.
  static const SecretSchema value = {
      "com.getnorvu.norvu.SignIn",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  return &value;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using UniqueError = std::unique_ptr<GError, GErrorFree>;
using UniqueValue = std::unique_ptr<SecretValue, SecretValueUnref>;
using UniqueAttributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The strings must outlive the table: they are borrowed, not copied.
UniqueAttributes attribute_table(const std::string& service, const std::string& user) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
  return UniqueAttributes(table);
}

bool unreachable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;  // no session bus, or a prompt that was dismissed
  if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        return true;
      default:
        return false;
    }
  }
  return false;
}

std::string describe(GError* raw) {
  UniqueError error(raw);
  if (!error) return "Platform secure storage failure: unknown error";
  // D-Bus errors carry their remote name in the message; the sentence after it is what a person can read.
  g_dbus_error_strip_remote_error(error.get());
  const std::string detail = error->message ? error->message : "unknown error";
  return (unreachable(error.get()) ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ") +
         detail;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> lookup_secret(SecretAttributes attributes) {
  const std::string service(attributes.service), user(attributes.user);
  auto table = attribute_table(service, user);
  GError* error = nullptr;
  UniqueValue value(secret_password_lookupv_binary_sync(schema(), table.get(), nullptr, &error));
  if (error) return std::unexpected(describe(error));
  if (!value) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

std::expected<void, std::string> store_secret(SecretAttributes attributes, std::string_view label,
                                              std::string_view secret) {
  const std::string service(attributes.service), user(attributes.user), name(label);
  auto table = attribute_table(service, user);
  // Binary storage keeps the secret byte for byte (a C string would stop at a NUL).
  UniqueValue value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* error = nullptr;
  if (!secret_password_storev_binary_sync(schema(), table.get(), SECRET_COLLECTION_DEFAULT, name.c_str(),
                                          value.get(), nullptr, &error))
    return std::unexpected(describe(error));
  return {};
}

std::expected<void, std::string> clear_secret(SecretAttributes attributes) {
  const std::string service(attributes.service), user(attributes.user);
  auto table = attribute_table(service, user);
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove.
  if (!secret_password_clearv_sync(schema(), table.get(), nullptr, &error) && error)
    return std::unexpected(describe(error));
  return {};
}

}  // namespace norvu
