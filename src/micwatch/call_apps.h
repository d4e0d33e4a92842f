#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// One application that uses the microphone, as the sound server lists it in one cycle.
struct ConsentEntry {
  std::string name;       // a desktop application's executable (path or bare name); a package's id when packaged
  bool packaged = false;  // the name is a package id, used whole
  bool in_use = false;    // the application holds the microphone now
};

enum class CallAppKind { Meeting, Browser };

struct CallApp {
  CallAppKind kind;
  std::string name;  // display name of the matching table row
  std::string exe;   // the app id, letter case kept

  bool operator==(const CallApp&) const = default;
};

// A package's id whole; otherwise what follows the last "#", "\" or "/" (empty when the name ends with one).
std::string consent_app_id(const ConsentEntry& entry);

// Whether a lower-cased app id matches one table pattern: exactly, or (for patterns that do not name an .exe)
// as a prefix followed by "_" or ".".
bool app_id_matches(std::string_view id, std::string_view pattern);

// Nothing for applications that are never a call or that no table names.
std::optional<CallApp> classify_call_app(const ConsentEntry& entry);

}  // namespace norvu
